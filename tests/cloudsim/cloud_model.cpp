/*
 * Answers requests to the simulated cloud from a Scenario plus the changes that earlier requests
 * and tests have made. handle() tries two paths that work on every host, then picks a handler by
 * the kind of host, and whatever is left ends in a 404. An upload needs two steps: the meeting
 * endpoints record a signed query in issuedQueries_, and handleStorage() accepts a PUT only with
 * that query before filling stored_. Bindings are kept as overrides over the scenario, and package
 * bytes are cached on first use so that downloads and offered checksums agree.
 */
#include "cloudsim/cloud_model.h"

#include "cloudsim/stored_zip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

#include <zlib.h>

namespace cloudsim {
namespace {

using nlohmann::json;

// An array rather than a pointer, because handle() uses sizeof on it: 17 with the terminator, so
// 16 characters are cut from the path.
constexpr char kSummaryPrefix[] = "/summary-service";

// The account picture: a 64 x 64 PNG (an orange disc with a lighter rim), encoded here so that
// its chunk checksums are right.
QByteArray avatarPng() {
  constexpr int kSize = 64;
  QByteArray raw;
  for (int y = 0; y < kSize; ++y) {
    raw.append(char(0));  // filter: none
    for (int x = 0; x < kSize; ++x) {
      // 31.5 is the middle of pixels 0 to 63. In row 31, x = 0 lies about 31.504 away and is
      // transparent, while x = 1 lies about 30.504 away and belongs to the rim.
      const double dx = x - 31.5, dy = y - 31.5;
      const double r = std::sqrt(dx * dx + dy * dy);
      const bool inside = r < 31.5;
      const bool rim = r > 27.5;
      raw.append(char(inside ? (rim ? 0xFF : 0xF0) : 0));
      raw.append(char(inside ? (rim ? 0xC8 : 0x8C) : 0));
      raw.append(char(inside ? (rim ? 0x80 : 0x28) : 0));
      raw.append(char(inside ? 0xFF : 0));
    }
  }
  // packedSize goes in as the worst-case buffer size and comes back as the real length, which the
  // truncate below depends on.
  uLongf packedSize = compressBound(uLong(raw.size()));
  QByteArray packed(int(packedSize), Qt::Uninitialized);
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
           uLong(raw.size()));
  packed.truncate(int(packedSize));

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  // The length word counts the data only, but the checksum covers type and data, so the two are
  // joined first. IEND therefore has length 0 and a checksum over its four type bytes.
  auto chunk = [&png](const char* type, const QByteArray& data) {
    char word[4];
    qToBigEndian(quint32(data.size()), word);
    png.append(word, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), word);
    png.append(word, 4);
  };
  // The last three bytes stay 0: the standard compression and filter methods, and no interlacing.
  QByteArray header(13, 0);
  qToBigEndian(quint32(kSize), header.data());
  qToBigEndian(quint32(kSize), header.data() + 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", QByteArray());
  return png;
}

// Deterministic bytes for a package (splitmix64 stream, 8 bytes per step).
QByteArray generatedBytes(std::int64_t size, std::uint32_t seed) {
  QByteArray bytes(int(size), Qt::Uninitialized);
  // The seed is the only source of variation, so the same size and seed give the same bytes and
  // the same MD5 in every run.
  std::uint64_t state = seed;
  char* out = bytes.data();
  for (qsizetype i = 0; i < bytes.size(); i += 8) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    char word[8];
    // A fixed byte order keeps the stream identical on every platform.
    qToLittleEndian(z, word);
    // The last step copies only what still fits: for 10 bytes, 8 at offset 0 and then 2 at offset
    // 8.
    std::memcpy(out + i, word, std::size_t(qMin<qsizetype>(8, bytes.size() - i)));
  }
  return bytes;
}

// A file that can't be opened gives the same empty array as an empty file, so file() reports such
// a package as present with no bytes.
QByteArray readFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray defaultTranslationZip() {
  return makeStoredZip({{"en-US.json", R"({"login":"Sign in"})"},
                        {"zh-CN.json", "{\"login\":\"\xe7\x99\xbb\xe5\xbd\x95\"}"}});
}

}  // namespace

std::string requestIdFor(const RecordedRequest& request) { return "r-" + std::to_string(request.sequence); }

CloudModel::CloudModel(Scenario scenario) : scenario_(std::move(scenario)) {}

// Empty until setHostUrl() has run for the host, so that has to happen before replies carry
// absolute URLs.
QByteArray CloudModel::hostUrl(Host host) const {
  const auto it = hostUrls_.find(host);
  return it == hostUrls_.end() ? QByteArray() : it->second;
}

Reply CloudModel::handle(const RecordedRequest& request) {
  if (request.path == "/echo") return handleEcho(request);
  if (request.path == "/stall") return Reply::noAnswer();
  const QByteArray& path = request.path;
  switch (kindOf(request.host)) {
    case HostKind::Summary:
      // The slash is part of the test so that a longer first segment doesn't match. It stays in
      // the remainder: "/summary-service/upload/x" is passed on as "/upload/x".
      if (path.startsWith(QByteArray(kSummaryPrefix) + '/')) {
        return handleSummary(request, path.mid(int(sizeof kSummaryPrefix) - 1));
      }
      break;
    case HostKind::OpenApi:
      if (request.method == "POST" && path == "/account/service/logout") return handleLogout(request);
      break;
    case HostKind::Product:
      return handleProduct(request);
    case HostKind::Storage:
      return handleStorage(request);
    case HostKind::Crash:
      if (request.method == "POST" && path == "/crash/kiln/report") {
        return Reply::json(200, {{"code", 0}, {"requestId", requestIdFor(request)}});
      }
      break;
    case HostKind::Untrusted:
      break;
  }
  return Reply::json(404, {{"code", 404}, {"msg", "not found"}});
}

Reply CloudModel::handleSummary(const RecordedRequest& request, const QByteArray& path) {
  // Must come before the prefix test, which this path also matches; handleBinding() doesn't know
  // it and would answer 404.
  if (path == "/deviceBinding/pc/getUserInfo" && request.method == "GET") return handleAccount(request);
  if (path.startsWith("/deviceBinding/")) return handleBinding(request, path);
  return handleMeeting(request, path);
}

Reply CloudModel::handleStorage(const RecordedRequest& request) {
  if (request.method == "PUT" && request.path.startsWith("/oss/")) {
    const std::string object = request.path.mid(5).toStdString();
    const auto issued = issuedQueries_.find(object);
    // The query must equal the latest one issued for this object, byte for byte. Signing the same
    // object again makes the earlier URL stop working.
    if (issued == issuedQueries_.end() || !request.hasQuery || request.rawQuery != issued->second) {
      return Reply::text(403, "signature does not match");
    }
    // Base64 of the raw 16 bytes, as the Content-MD5 header requires, not the hex form that
    // offeredMd5() returns.
    const QByteArray md5 = QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toBase64();
    if (request.header("Content-MD5") != md5) return Reply::text(400, "Content-MD5 does not match the body");
    // The issued query stays in place, so a repeated PUT succeeds and replaces the bytes. The
    // object count therefore counts names, not uploads.
    stored_[object] = request.body;
    return Reply::empty(200);
  }
  if (request.method == "GET" && request.path == "/avatar.png") {
    static const QByteArray picture = avatarPng();
    return Reply::text(200, picture, "image/png");
  }
  if (request.method == "GET" && request.path == "/m") {
    return Reply::text(200, "<html><body>membership</body></html>", "text/html");
  }
  return Reply::json(404, {{"code", 404}, {"msg", "not found"}});
}

Reply CloudModel::handleEcho(const RecordedRequest& request) {
  json headers = json::object();
  json headerList = json::array();
  for (const auto& [name, value] : request.headers) {
    const std::string key = name.toLower().toStdString();
    // Repeated headers are joined, so "X-A: 1" and "x-a: 2" become "x-a": "1, 2". This relies on
    // the right side of an assignment being evaluated first: otherwise headers[key] would already
    // have created a null entry.
    headers[key] = headers.contains(key) ? headers[key].get<std::string>() + ", " + value.toStdString()
                                          : value.toStdString();
    // Keeps spelling, order and duplicates. Since headerList is an array, each pair is appended as
    // a two-element array; on an object the same call would insert a key.
    headerList.push_back({name.toStdString(), value.toStdString()});
  }
  const json body = {{"method", request.method.toStdString()},
                     {"path", request.path.toStdString()},
                     {"query", request.rawQuery.toStdString()},
                     {"hasQuery", request.hasQuery},
                     {"headers", headers},
                     {"headerList", headerList},
                     {"body", request.body.toStdString()}};
  // Bytes that aren't valid UTF-8 become replacement characters; the default handler would throw
  // on a binary body.
  return Reply::jsonText(
      200, QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace)));
}

// An override holding no user means "unbound" and beats the scenario; only a missing override
// falls back to it. A device the scenario binds to user 7 thus stays unbound after an unbind.
std::optional<std::int64_t> CloudModel::cloudBinding(const std::string& sn) const {
  const auto it = bindings_.find(sn);
  if (it != bindings_.end()) return it->second;
  const DeviceData* device = scenario_.deviceBySn(sn);
  return device ? device->cloudBoundUserId : std::nullopt;
}

// Stores an empty value instead of erasing the entry, since erasing would bring back the
// scenario's starting binding.
void CloudModel::setCloudBinding(const std::string& sn, std::optional<std::int64_t> userId) {
  bindings_[sn] = userId;
}

std::optional<QByteArray> CloudModel::storedObject(const std::string& objectName) const {
  const auto it = stored_.find(objectName);
  if (it == stored_.end()) return std::nullopt;
  return it->second;
}

void CloudModel::setFile(const std::string& name, const QByteArray& bytes) { files_[name] = bytes; }

// Bytes already held win, then a scenario package, then the built-in archive. Once cached, later
// changes to the package's spec no longer affect its bytes.
std::optional<QByteArray> CloudModel::file(const std::string& name) {
  const auto it = files_.find(name);
  if (it != files_.end()) return it->second;
  QByteArray bytes;
  if (const PackageSpec* spec = scenario_.package(name)) {
    bytes = spec->path.empty() ? generatedBytes(spec->size, spec->seed) : readFile(spec->path);
  } else if (name == "translation.zip") {
    bytes = defaultTranslationZip();
  } else {
    return std::nullopt;
  }
  files_[name] = bytes;
  return bytes;
}

// A checksum set in the scenario is returned unchecked, so a test can offer one that doesn't fit
// the file. Otherwise it follows the current bytes, including those from setFile(); an unknown
// name gives an empty string.
std::string CloudModel::offeredMd5(const std::string& name) {
  const PackageSpec* spec = scenario_.package(name);
  if (spec && !spec->md5.empty()) return spec->md5;
  const std::optional<QByteArray> bytes = file(name);
  if (!bytes) return {};
  return QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex().toStdString();
}

}  // namespace cloudsim
