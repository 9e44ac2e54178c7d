/*
 * Wraps the booking service's one SOAP operation: GetcgsOutAccessSoap makes the wrapper, owning or
 * borrowing a SoapClient, and binds that client to the given or built-in address before
 * executeMethod sends the three named parameters.
 */
#include "cgsOutAccess.h"

namespace vm {

// m_own is declared before m_client, so it is initialized first and m_client can point at it; a
// given client is only borrowed and must outlive this object.
cgsOutAccessSoap::cgsOutAccessSoap(SoapClient *client)
    : m_own(client ? nullptr : std::make_unique<SoapClient>()), m_client(client ? client : m_own.get())
{
}

QString cgsOutAccessSoap::executeMethod(const QString &jkxlh, const QString &qqlx, const QString &data)
{
    return m_client->invoke(QStringLiteral("executeMethod"), {{QStringLiteral("jkxlh"), jkxlh},
                                                                {QStringLiteral("qqlx"), qqlx},
                                                                {QStringLiteral("data"), data}});
}

std::unique_ptr<cgsOutAccessSoap> GetcgsOutAccessSoap(bool useWSDL, const QString &addr, SoapClient *client)
{
    QString address = addr;
    if (address.isEmpty())
        address = builtInServiceBase(cgsOutAccessSoap::kDefaultPort) + QLatin1String(cgsOutAccessSoap::kPath)
                  + (useWSDL ? QStringLiteral("?wsdl") : QString());
    auto service = std::make_unique<cgsOutAccessSoap>(client);
    service->client().bind(useWSDL, address, QLatin1String(cgsOutAccessSoap::kServiceName),
                           QLatin1String(cgsOutAccessSoap::kPortName));
    return service;
}

} // namespace vm
