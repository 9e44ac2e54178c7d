#pragma once
#include "SoapClient.h"

#include <memory>

namespace vm {

// Client of the exam-queue service (fee state), service "wsKspd", port "wsKspdSoap".
class wsKspdSoapNew {
public:
    static constexpr const char *kServiceName = "wsKspd";
    static constexpr const char *kPortName = "wsKspdSoap";
    static constexpr const char *kPath = "/wsKSPD.asmx";
    static constexpr int kDefaultPort = 84;

    // Uses client when given (the caller keeps it), otherwise one of its own.
    explicit wsKspdSoapNew(SoapClient *client);
    wsKspdSoapNew(const wsKspdSoapNew &) = delete;
    wsKspdSoapNew &operator=(const wsKspdSoapNew &) = delete;

    // An XML text whose records carry the fee flag JFBJ. Throws SoapError.
    QString QueryCheckJF(const QString &inKskm, const QString &inSfzmhm);
    QString QueryPreasignBatch(const QString &inKSDDXLH, const QString &inYkrq, const QString &inSfzmhm);

    SoapClient &client() { return *m_client; }

private:
    std::unique_ptr<SoapClient> m_own;
    SoapClient *m_client;
};

// An empty address takes the built-in one (with "?wsdl" when useWSDL).
std::unique_ptr<wsKspdSoapNew> GetwsKspdSoapNew(bool useWSDL, const QString &addr, SoapClient *client = nullptr);

} // namespace vm
