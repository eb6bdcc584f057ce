// The release check's requests through Qt Network, built as a module of its own: its libraries
// (Kerberos, proxies, the resolver) are a sixth of the window's load, and most starts never send one.
#include "core/Updates.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace hushmark::window {

namespace {

using platform::urlErrorDomain;

// The transport's failure in the platform's terms, so the alert reads as the system's own would.
platform::Error transportError(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return platform::Error::described(urlErrorDomain, -1001, "The request timed out.");
    case QNetworkReply::HostNotFoundError:
        return platform::Error::described(urlErrorDomain, -1003,
                                          "A server with the specified hostname could not be found.");
    case QNetworkReply::ConnectionRefusedError:
        return platform::Error::described(urlErrorDomain, -1004, "Could not connect to the server.");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return platform::Error::described(urlErrorDomain, -1009,
                                          "The Internet connection appears to be offline.");
    case QNetworkReply::SslHandshakeFailedError:
        return platform::Error::described(
            urlErrorDomain, -1200,
            "An SSL error has occurred and a secure connection to the server cannot be made.");
    default:
        return platform::Error::described(urlErrorDomain, -1, reply.errorString().toStdString());
    }
}

} // namespace

} // namespace hushmark::window

// The one entry the window's release check finds in this module by name.
extern "C" __attribute__((visibility("default"))) void
hushmark_network_send(const hushmark::Updates::Request& request,
                      std::function<void(hushmark::Updates::Response)> done);

extern "C" __attribute__((visibility("default"))) void
hushmark_network_send(const hushmark::Updates::Request& request,
                      std::function<void(hushmark::Updates::Response)> done) {
    using namespace hushmark;
    using namespace hushmark::window;
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest outgoing(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers)
        outgoing.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    outgoing.setTransferTimeout(static_cast<int>(request.timeoutSeconds * 1000));
    if (request.ignoresCachedData) {
        outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    QNetworkReply* reply = manager->sendCustomRequest(outgoing, QByteArray::fromStdString(request.method));
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, done = std::move(done)] {
        Updates::Response response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An HTTP answer is read whatever its status; Qt's error then only restates the status.
        if (status.isValid()) {
            response.status = status.toInt();
            response.body = reply->readAll().toStdString();
        } else {
            response.error = transportError(*reply);
        }
        reply->deleteLater();
        manager->deleteLater();
        done(std::move(response));
    });
}
