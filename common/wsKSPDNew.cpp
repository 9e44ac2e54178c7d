/*
 * Makes the exam-queue service's SOAP calls. Each method sends one operation name with its named
 * parameters through a SoapClient and returns the reply text. GetwsKspdSoapNew builds the object
 * and binds its client to an address, service name and port before returning it.
 */
#include "wsKSPDNew.h"

namespace vm {

wsKspdSoapNew::wsKspdSoapNew(SoapClient *client)
    : m_own(client ? nullptr : std::make_unique<SoapClient>()), m_client(client ? client : m_own.get())
{
}

QString wsKspdSoapNew::QueryCheckJF(const QString &inKskm, const QString &inSfzmhm)
{
    return m_client->invoke(QStringLiteral("QueryCheckJF"),
                            {{QStringLiteral("inKskm"), inKskm}, {QStringLiteral("inSfzmhm"), inSfzmhm}});
}

QString wsKspdSoapNew::QueryPreasignBatch(const QString &inKSDDXLH, const QString &inYkrq, const QString &inSfzmhm)
{
    return m_client->invoke(QStringLiteral("QueryPreasignBatch"), {{QStringLiteral("inKSDDXLH"), inKSDDXLH},
                                                                     {QStringLiteral("inYkrq"), inYkrq},
                                                                     {QStringLiteral("inSfzmhm"), inSfzmhm}});
}

std::unique_ptr<wsKspdSoapNew> GetwsKspdSoapNew(bool useWSDL, const QString &addr, SoapClient *client)
{
    QString address = addr;
    // With useWSDL set, the address is the built-in base on port 84 plus "/wsKSPD.asmx?wsdl". A
    // given address is used exactly as passed, with nothing appended.
    if (address.isEmpty())
        address = builtInServiceBase(wsKspdSoapNew::kDefaultPort) + QLatin1String(wsKspdSoapNew::kPath)
                  + (useWSDL ? QStringLiteral("?wsdl") : QString());
    auto service = std::make_unique<wsKspdSoapNew>(client);
    service->client().bind(useWSDL, address, QLatin1String(wsKspdSoapNew::kServiceName),
                           QLatin1String(wsKspdSoapNew::kPortName));
    return service;
}

} // namespace vm
