// The product-service endpoints of the simulated cloud: version checks, the translation check and
// the files they point at. Download URLs point back at the product host that answered.
#include "cloudsim/cloud_model.h"

namespace cloudsim {
namespace {

using nlohmann::json;

// Ends in a slash, so what follows it is already a relative name such as "upgrade/x".
constexpr char kProductPrefix[] = "/app/v1/common/";

}  // namespace

// Tests the request from general to specific: method first, then the file area, then the API
// prefix. A path that matches none of them, or an upgrade name absent from the scenario, falls
// through to the final 404.
Reply CloudModel::handleProduct(const RecordedRequest& request) {
  const QByteArray& path = request.path;
  const std::string base = hostUrl(request.host).toStdString();
  if (request.method != "GET") return Reply::json(404, {{"code", 404}, {"msg", "not found"}});

  // mid(7) drops "/files/", so "/files/a.bin" looks up "a.bin". The URLs built below use the same
  // layout, which lets a client follow them back to this branch.
  if (path.startsWith("/files/")) {
    const std::optional<QByteArray> bytes = file(path.mid(7).toStdString());
    if (!bytes) return Reply::json(404, {{"code", 404}, {"msg", "not found"}});
    return Reply::text(200, *bytes, "application/octet-stream");
  }

  if (path.startsWith(kProductPrefix)) {
    // sizeof also counts the terminating NUL, hence the -1: 15 characters are removed.
    const std::string relative = path.mid(int(sizeof kProductPrefix) - 1).toStdString();
    if (relative == "translation/kov-desktop") {
      const TranslationEntry& t = scenario_.translation;
      // An entry without a file yields an empty url instead of a link to nothing.
      const std::string url = t.file.empty() ? std::string() : base + "/files/" + t.file;
      return Reply::json(200, {{"code", 0},
                               {"requestId", requestIdFor(request)},
                               {"data",
                                {{"translation",
                                  {{"app", "kov-desktop"},
                                   {"isEnabled", t.isEnabled},
                                   {"url", url},
                                   {"version", t.version}}}}}});
    }
    // rfind with position 0 matches only at the start. "upgrade/" has 8 characters, so substr(8)
    // leaves the key into versions.
    if (relative.rfind("upgrade/", 0) == 0) {
      const auto it = scenario_.versions.find(relative.substr(8));
      if (it != scenario_.versions.end()) {
        const VersionEntry& v = it->second;
        // A status other than 200 is used both as HTTP status and as "code", and no version data
        // is sent.
        if (v.status != 200) return Reply::json(v.status, {{"code", v.status}, {"msg", "unavailable"}});
        // The bytes are fetched just for their size; a file that cannot be found is reported with
        // size 0.
        const std::optional<QByteArray> bytes = file(v.file);
        const json appVersion = {{"version", v.version},
                                 {"download_url", base + "/files/" + v.file},
                                 {"important_tag", v.importantTag},
                                 {"forced", v.forced},
                                 {"file_md5", offeredMd5(v.file)},
                                 {"file_size", bytes ? bytes->size() : 0},
                                 {"descriptions", v.descriptions}};
        return Reply::json(
            200, {{"code", 0}, {"requestId", requestIdFor(request)}, {"data", {{"appVersion", appVersion}}}});
      }
    }
  }
  return Reply::json(404, {{"code", 404}, {"msg", "not found"}});
}

}  // namespace cloudsim
