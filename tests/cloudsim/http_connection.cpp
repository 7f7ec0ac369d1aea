/*
 * Serves one client socket: collects bytes, cuts complete HTTP/1.x requests out of them, and
 * writes each reply in the way its mode asks for, including stalls, early closes and slow
 * dripping. Input flows from onReadyRead() through processBuffer() and takeRequest() to the
 * dispatcher, and the reply through startReply() and sendReply() to completeReply(). busy_ admits
 * one request at a time; later ones wait in buffer_ until the reply is complete. Once draining_ is
 * set, input is read and discarded until the socket closes.
 */
#include "cloudsim/http_connection.h"

#include <zlib.h>

namespace cloudsim {
namespace {

// Checked while the blank line ending the head has not arrived.
constexpr int kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 512LL * 1024 * 1024;
constexpr int kChunkBytes = 16 * 1024;
// A connection being closed after an early reply waits this long for the client's input to stop,
// and no longer than kMaxLingerMs in all.
constexpr int kLingerIdleMs = 1000;
constexpr int kMaxLingerMs = 10000;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// These statuses end after the headers, so sendReply() sends neither a body nor a computed
// Content-Length with them.
bool statusHasNoBody(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

// Compresses in a single deflate() call, which is why the buffer starts at deflateBound() plus
// some room. Window bits 15 + 16 select the gzip wrapper instead of the zlib one. A zlib failure
// gives an empty array.
QByteArray gzipped(const QByteArray& data) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(int(zs.total_out));
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray chunk(const QByteArray& part) {
  // A chunk of size zero would end the body, so an empty part must write nothing. For 16384 bytes
  // the size line is "4000".
  if (part.isEmpty()) return {};
  return QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
}

// Decodes a complete chunked body starting at `from`. Returns the bytes consumed, 0 when more
// input is needed, -1 when the encoding is broken.
qint64 decodeChunked(const QByteArray& buffer, qint64 from, QByteArray& body) {
  // Starts over on each call and sets body only when everything is there. For
  // "5\r\nhello\r\n0\r\n\r\n" pos moves to 10 after the data, to 13 after the zero size line and
  // to 15 after the empty line, so 15 is returned.
  qint64 pos = from;
  QByteArray out;
  for (;;) {
    const qint64 lineEnd = buffer.indexOf("\r\n", pos);
    // A size line is short; more than 1024 bytes without a line end are taken as broken, not as
    // incomplete.
    if (lineEnd < 0) return buffer.size() - pos > 1024 ? -1 : 0;
    QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
    // Drops a chunk extension, so "5;a=b" reads as size 5.
    const int ext = sizeText.indexOf(';');
    if (ext >= 0) sizeText.truncate(ext);
    bool ok = false;
    const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0 || out.size() + size > kMaxBodyBytes) return -1;
    pos = lineEnd + 2;
    if (size == 0) {
      // Trailer section: lines up to an empty line.
      for (;;) {
        const qint64 end = buffer.indexOf("\r\n", pos);
        if (end < 0) return 0;
        const bool emptyLine = end == pos;
        pos = end + 2;
        if (emptyLine) {
          body = out;
          return pos - from;
        }
      }
    }
    // Waits for the data together with the line end that must follow it.
    if (buffer.size() < pos + size + 2) return 0;
    out.append(buffer.constData() + pos, int(size));
    if (buffer.mid(pos + size, 2) != "\r\n") return -1;
    pos += size + 2;
  }
}

}  // namespace

HttpConnection::HttpConnection(QSslSocket* socket, Host host, quint64 id, Dispatcher dispatcher, QObject* parent)
    : QObject(parent), socket_(socket), host_(host), id_(id), dispatcher_(std::move(dispatcher)) {
  // The socket now belongs to this object and is destroyed with it.
  socket_->setParent(this);
  connect(&dripTimer_, &QTimer::timeout, this, &HttpConnection::dripNext);
  lingerTimer_.setSingleShot(true);
  connect(&lingerTimer_, &QTimer::timeout, this, &HttpConnection::onLingerTimeout);
  connect(socket_, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
  connect(socket_, &QSslSocket::disconnected, this, &HttpConnection::onSocketGone);
  // A failed handshake (the client does not trust the certificate) may end here instead.
  connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (socket_->state() == QAbstractSocket::UnconnectedState) onSocketGone();
  });
}

void HttpConnection::onSocketGone() {
  // Both the disconnected and the error signal can lead here; the flag makes closed() go out once.
  if (gone_) return;
  gone_ = true;
  dripTimer_.stop();
  lingerTimer_.stop();
  emit closed();
  // Deferred because this runs inside a signal of the socket, which is a child of this object.
  deleteLater();
}

void HttpConnection::abortNow() {
  dripTimer_.stop();
  lingerTimer_.stop();
  socket_->abort();
}

void HttpConnection::onReadyRead() {
  if (draining_) {
    socket_->readAll();
    // Each arrival restarts the idle timer. Once kMaxLingerMs has passed it is not restarted, so a
    // client that keeps sending cannot hold the connection open.
    if (lingering_.elapsed() < kMaxLingerMs) lingerTimer_.start(kLingerIdleMs);
    return;
  }
  buffer_.append(socket_->readAll());
  processBuffer();
}

void HttpConnection::processBuffer() {
  // Loops because one read may bring several requests. A reply that is delayed, dripped or stalled
  // leaves busy_ set and ends the loop.
  while (!busy_ && socket_->state() == QAbstractSocket::ConnectedState) {
    RecordedRequest request;
    if (!takeRequest(request)) return;
    const Reply reply = dispatcher_(request);
    startReply(reply);
  }
}

// False means either that more input is needed or that the request was refused. Nothing is removed
// from buffer_ until the request is complete, so a partial one is parsed again from its start at
// the next read.
bool HttpConnection::takeRequest(RecordedRequest& request) {
  const qint64 headEnd = buffer_.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer_.size() > kMaxHeadBytes) failBadRequest();
    return false;
  }
  const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
  // Splitting at '\n' leaves the '\r' on the line; trimmed() removes it so that the version
  // compares cleanly.
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    failBadRequest();
    return false;
  }
  request.method = requestLine[0];
  request.target = requestLine[1];
  const qint64 q = request.target.indexOf('?');
  request.path = q < 0 ? request.target : request.target.left(q);
  request.hasQuery = q >= 0;
  request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    const int colon = line.indexOf(':');
    // Refuses a line without a colon as well as one with an empty name.
    if (colon <= 0) {
      failBadRequest();
      return false;
    }
    request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
  }

  const qint64 bodyStart = headEnd + 4;
  qint64 consumed = 0;
  // Chunked encoding takes precedence; Content-Length is then not looked at.
  if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
    const qint64 used = decodeChunked(buffer_, bodyStart, request.body);
    if (used < 0) {
      failBadRequest();
      return false;
    }
    if (used == 0) return false;
    consumed = bodyStart + used;
  } else {
    bool ok = true;
    const QByteArray lengthText = request.header("Content-Length");
    // Without a length the body is empty and the request ends at its blank line.
    const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0 || length > kMaxBodyBytes) {
      failBadRequest();
      return false;
    }
    if (buffer_.size() < bodyStart + length) return false;
    request.body = buffer_.mid(bodyStart, length);
    consumed = bodyStart + length;
  }
  // What remains is the beginning of the next request.
  buffer_.remove(0, consumed);

  request.host = host_;
  request.port = socket_->localPort();
  request.connectionId = id_;
  // This and closeAfterReply_ describe the request being answered. They stay valid for a delayed
  // reply because no other request is taken while busy_ is set.
  headRequest_ = request.method == "HEAD";
  closeAfterReply_ = requestLine[2] == "HTTP/1.0" ||
                     request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
  return true;
}

void HttpConnection::failBadRequest() {
  // Not cleared again on this path: after a malformed request its successor's start is unknown, so
  // nothing more is parsed.
  busy_ = true;
  socket_->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  closeAfterDraining();
}

// Closing a socket with unread input can make TCP reset the connection, and the client may then
// lose the reply. Reading on until the client falls silent avoids that.
void HttpConnection::closeAfterDraining() {
  if (draining_) return;
  draining_ = true;
  buffer_.clear();
  socket_->readAll();
  lingering_.start();
  lingerTimer_.start(kLingerIdleMs);
}

void HttpConnection::onLingerTimeout() { socket_->disconnectFromHost(); }

void HttpConnection::startReply(const Reply& reply) {
  busy_ = true;
  if (reply.delayMs > 0) {
    // Passing this as context cancels the pending reply if the connection is deleted first.
    QTimer::singleShot(reply.delayMs, this, [this, reply] { sendReply(reply); });
  } else {
    sendReply(reply);
  }
}

void HttpConnection::sendReply(Reply reply) {
  if (reply.mode == Reply::Mode::NoAnswer) return;  // stays busy until the client gives up
  if (reply.mode == Reply::Mode::CloseWithoutAnswer) {
    socket_->disconnectFromHost();
    return;
  }
  QByteArray body = reply.gzip ? gzipped(reply.body) : reply.body;
  const qint64 fullLength = body.size();  // a HEAD reply announces the length it does not send
  const bool noBody = statusHasNoBody(reply.status) || headRequest_;
  if (noBody) body.clear();
  chunkedReply_ = reply.chunked && !noBody;

  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  for (const auto& header : reply.headers) head += header.first + ": " + header.second + "\r\n";
  if (reply.gzip) head += "Content-Encoding: gzip\r\n";
  if (chunkedReply_) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (!statusHasNoBody(reply.status) && !findHeader(reply.headers, "Content-Length")) {
    head += "Content-Length: " + QByteArray::number(fullLength) + "\r\n";
  }
  head += closeAfterReply_ ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
  head += "\r\n";
  socket_->write(head);
  if (noBody) {
    completeReply();
    return;
  }

  switch (reply.mode) {
    case Reply::Mode::StallAfterHeaders:
      // Returns without completeReply(), so busy_ stays set and the connection answers nothing
      // more.
      return;
    case Reply::Mode::StallAfterBytes:
      writeBodyPart(body.left(reply.byteCount));
      return;
    case Reply::Mode::CloseAfterBytes:
      writeBodyPart(body.left(reply.byteCount));
      // Pending data is still written before the socket closes, so the client receives the partial
      // body and then the end of the connection.
      socket_->disconnectFromHost();
      return;
    default:
      break;
  }

  if (reply.dripBytes > 0 && !body.isEmpty()) {
    dripBody_ = body;
    dripOffset_ = 0;
    dripBytes_ = reply.dripBytes;
    dripTimer_.start(qMax(1, reply.dripIntervalMs));
    // Sends the first piece at once; the timer sends the rest. With 10 bytes and dripBytes 4 the
    // pieces are 4, 4 and 2 bytes, and the fourth call finds the offset at 12 and completes the
    // reply.
    dripNext();
    return;
  }
  if (chunkedReply_) {
    // A body of 40000 bytes goes out as chunks of 16384, 16384 and 7232 bytes.
    for (qint64 pos = 0; pos < body.size(); pos += kChunkBytes) writeBodyPart(body.mid(pos, kChunkBytes));
  } else {
    writeBodyPart(body);
  }
  completeReply();
}

void HttpConnection::writeBodyPart(const QByteArray& part) {
  socket_->write(chunkedReply_ ? chunk(part) : part);
}

void HttpConnection::dripNext() {
  if (dripOffset_ >= dripBody_.size()) {
    dripTimer_.stop();
    dripBody_.clear();
    completeReply();
    return;
  }
  writeBodyPart(dripBody_.mid(dripOffset_, dripBytes_));
  dripOffset_ += dripBytes_;
}

// Ends a reply that was sent in full. The flags are reset before the next request is looked at,
// which happens from the event loop.
void HttpConnection::completeReply() {
  if (chunkedReply_) socket_->write("0\r\n\r\n");
  chunkedReply_ = false;
  busy_ = false;
  if (closeAfterReply_) {
    // Requests sent after this one stay unanswered; they are read all the same.
    if (!buffer_.isEmpty() || socket_->bytesAvailable() > 0) {
      closeAfterDraining();
    } else {
      socket_->disconnectFromHost();
    }
    return;
  }
  // Requests that arrived while this reply was pending.
  QTimer::singleShot(0, this, &HttpConnection::processBuffer);
}

}  // namespace cloudsim
