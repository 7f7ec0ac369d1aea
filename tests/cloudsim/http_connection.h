// One accepted TLS connection of the fixture: reads HTTP/1.1 requests one after the other
// (keep-alive), hands each to the dispatcher and writes the reply it returns, misbehaviour included.
#pragma once

#include "cloudsim/http_message.h"

#include <QObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <functional>

namespace cloudsim {

class HttpConnection : public QObject {
  Q_OBJECT

 public:
  // Called on the server thread for every complete request; returns the reply to send. It may
  // fill the log fields the connection does not know (sequence, times, reply status).
  using Dispatcher = std::function<Reply(RecordedRequest&)>;

  // Takes ownership of the socket, which must be in server mode (encryption started or pending).
  HttpConnection(QSslSocket* socket, Host host, quint64 id, Dispatcher dispatcher, QObject* parent);

  // Drops the connection at once (used when a listener closes its port).
  void abortNow();

 signals:
  void closed();

 private:
  void onReadyRead();
  void onSocketGone();
  void processBuffer();
  // Parses one request from the buffer; false when more bytes are needed (or the connection failed).
  bool takeRequest(RecordedRequest& request);
  void failBadRequest();
  // Closes once the client has stopped sending: the bytes it still sends are read and dropped, so
  // that closing with unread input does not reset the connection and lose the reply just written.
  void closeAfterDraining();
  void onLingerTimeout();
  void startReply(const Reply& reply);
  void sendReply(Reply reply);
  void writeBodyPart(const QByteArray& part);
  void dripNext();
  void completeReply();

  QSslSocket* socket_;
  Host host_;
  quint64 id_;
  Dispatcher dispatcher_;
  QByteArray buffer_;
  bool busy_ = false;
  bool gone_ = false;
  bool closeAfterReply_ = false;
  bool headRequest_ = false;  // the reply carries no body
  bool chunkedReply_ = false;
  QByteArray dripBody_;
  qint64 dripOffset_ = 0;
  int dripBytes_ = 0;
  QTimer dripTimer_;
  bool draining_ = false;
  QTimer lingerTimer_;
  QElapsedTimer lingering_;
};

}  // namespace cloudsim
