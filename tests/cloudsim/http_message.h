// The two records of the fixture's HTTP layer: a request as the server received it (one entry
// of the request log) and a reply as a test scripts it (status, headers, body and misbehaviour).
#pragma once

#include "cloudsim/logical_host.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace cloudsim {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Case-insensitive header lookup; the first match wins.
std::optional<QByteArray> findHeader(const HeaderList& headers, const QByteArray& name);

struct RecordedRequest {
  qint64 sequence = 0;   // 1, 2, ... in arrival order
  qint64 elapsedMs = 0;  // monotonic milliseconds since the server started
  qint64 epochMs = 0;    // wall-clock arrival time, milliseconds since the epoch
  Host host = Host::Storage;
  quint16 port = 0;
  quint64 connectionId = 0;  // requests on one connection share it
  QByteArray method;
  QByteArray target;    // the request target as sent: path plus "?" and query
  QByteArray path;      // target up to "?", still percent-encoded
  QByteArray rawQuery;  // target after "?", exactly as sent
  bool hasQuery = false;
  HeaderList headers;  // in arrival order, names as sent
  QByteArray body;
  int replyStatus = 0;  // status the server chose (0 when it did not answer)

  bool hasHeader(const QByteArray& name) const { return findHeader(headers, name).has_value(); }
  QByteArray header(const QByteArray& name) const { return findHeader(headers, name).value_or(QByteArray()); }
  // Percent-decoded value of one query item ("" when absent).
  QString queryValue(const QString& name) const;
  bool hasQueryItem(const QString& name) const;
  // The body parsed as JSON; a discarded value when it is not JSON.
  nlohmann::json json() const;
};

struct Reply {
  enum class Mode {
    Answer,              // normal reply
    NoAnswer,            // accept the request and never answer
    CloseWithoutAnswer,  // close the connection instead of answering (Qt resends once: script it twice
                         // for the client to see RemoteHostClosedError)
    StallAfterHeaders,   // send the head (with the full Content-Length), then nothing
    StallAfterBytes,     // send the head and `byteCount` body bytes, then nothing
    CloseAfterBytes,     // send the head and `byteCount` body bytes, then close
  };

  int status = 200;
  HeaderList headers;
  QByteArray body;
  Mode mode = Mode::Answer;
  qint64 byteCount = 0;
  int delayMs = 0;          // wait before the status line
  bool chunked = false;     // Transfer-Encoding: chunked, no Content-Length
  bool gzip = false;        // gzip the body and say so (documents what a client that cannot inflate sees)
  int dripBytes = 0;        // > 0: send the body in pieces of this size ...
  int dripIntervalMs = 0;   // ... this far apart

  // Factories. `json` serialises compactly with Content-Type application/json; `jsonText` sends the
  // given bytes with that content type; `text` any bytes with the given content type.
  static Reply json(int status, const nlohmann::json& body);
  static Reply jsonText(int status, const QByteArray& body);
  static Reply text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
  static Reply empty(int status);
  static Reply noAnswer();
  static Reply closeWithoutAnswer();

  Reply& withHeader(const QByteArray& name, const QByteArray& value);
  Reply& withDelay(int ms);
  Reply& stallAfterHeaders();
  Reply& stallAfterBytes(qint64 n);
  Reply& closeAfterBytes(qint64 n);
  Reply& withChunked();
  Reply& withGzip();
  Reply& withDrip(int bytes, int intervalMs);
};

// Which requests a scripted reply or a wait applies to. An empty host matches every host, the
// method "*" every method. The path is compared exactly, without the query.
struct Endpoint {
  std::optional<Host> host;
  QByteArray method = "*";
  QByteArray path;

  static Endpoint any(const QByteArray& method, const QByteArray& path) { return {std::nullopt, method, path}; }
  static Endpoint on(Host h, const QByteArray& method, const QByteArray& path) { return {h, method, path}; }
  bool matches(const RecordedRequest& request) const;
};

}  // namespace cloudsim
