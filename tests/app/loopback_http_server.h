#pragma once
// A one-file web server on 127.0.0.1 for the update check; it answers every request with the
// same scripted reply, or never.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace dumfr::testing {

class LoopbackHttpServer {
  public:
    // An empty reply: the server accepts the connection and stays silent.
    explicit LoopbackHttpServer(QByteArray reply) : reply_(std::move(reply)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n") || reply_.isEmpty()) {
                        return;
                    }
                    socket->write(reply_);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    static QByteArray Reply(int status, const QByteArray& body,
                            const QByteArray& type = "text/plain") {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) +
               "/Update/Datenumformer.txt";
    }
    const QByteArray& Request() const { return request_; }
    bool Listening() const { return server_.isListening(); }

  private:
    QTcpServer server_;
    QByteArray reply_;
    QByteArray request_;
};

}  // namespace dumfr::testing
