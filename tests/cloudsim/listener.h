// The TLS listener of one logical host: binds 127.0.0.1 (an ephemeral or a fixed port), starts
// server-side TLS on every accepted socket and hands it to an HttpConnection.
#pragma once

#include "cloudsim/http_connection.h"

#include <QSslConfiguration>
#include <QTcpServer>

namespace cloudsim {

class Listener : public QTcpServer {
  Q_OBJECT

 public:
  Listener(Host host, const QSslConfiguration& tls, HttpConnection::Dispatcher dispatcher, QObject* parent);

  Host host() const { return host_; }
  // Listens on 127.0.0.1; port 0 picks an ephemeral port (serverPort() tells which).
  bool open(quint16 port);
  // Stops listening and drops every open connection, so that the next request is refused.
  void shut();

 protected:
  void incomingConnection(qintptr socketDescriptor) override;

 private:
  Host host_;
  QSslConfiguration tls_;
  HttpConnection::Dispatcher dispatcher_;
  quint64 nextConnectionId_ = 1;
};

}  // namespace cloudsim
