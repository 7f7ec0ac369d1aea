/*
 * Turns each accepted descriptor into a server-side TLS socket owned by an HttpConnection, which
 * is itself a child of the listener; shut() relies on that parent link to find the connections it
 * must drop.
 */
#include "cloudsim/listener.h"

#include <QSslSocket>

#include <memory>

namespace cloudsim {

Listener::Listener(Host host, const QSslConfiguration& tls, HttpConnection::Dispatcher dispatcher, QObject* parent)
    : QTcpServer(parent), host_(host), tls_(tls), dispatcher_(std::move(dispatcher)) {}

bool Listener::open(quint16 port) { return listen(QHostAddress::LocalHost, port); }

void Listener::shut() {
  // Closing the port first means no new connection can join while the existing ones are aborted.
  close();
  for (HttpConnection* connection : findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly)) {
    connection->abortNow();
  }
}

void Listener::incomingConnection(qintptr socketDescriptor) {
  auto socket = std::make_unique<QSslSocket>();
  // On failure the unique_ptr deletes the socket, and no connection id is used up.
  if (!socket->setSocketDescriptor(socketDescriptor)) return;
  // Must precede startServerEncryption(), because the handshake takes certificate and key from
  // this configuration.
  socket->setSslConfiguration(tls_);
  QSslSocket* raw = socket.get();
  // The connection (a child of this listener) takes the socket over before the handshake starts.
  new HttpConnection(socket.release(), host_, nextConnectionId_++, dispatcher_, this);
  raw->startServerEncryption();
}

}  // namespace cloudsim
