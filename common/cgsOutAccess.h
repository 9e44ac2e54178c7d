#pragma once
#include "SoapClient.h"

#include <memory>

namespace vm {

// Client of the access service (bookings), service "cgsOutAccess", port "cgsOutAccessSoap".
class cgsOutAccessSoap {
public:
    static constexpr const char *kServiceName = "cgsOutAccess";
    static constexpr const char *kPortName = "cgsOutAccessSoap";
    static constexpr const char *kPath = "/services/cgsOutAccess.asmx";
    static constexpr int kDefaultPort = 8084;

    // Uses client when given (the caller keeps it), otherwise one of its own.
    explicit cgsOutAccessSoap(SoapClient *client);
    cgsOutAccessSoap(const cgsOutAccessSoap &) = delete;
    cgsOutAccessSoap &operator=(const cgsOutAccessSoap &) = delete;

    // The JSON reply to the JSON request `data`. Throws SoapError.
    QString executeMethod(const QString &jkxlh, const QString &qqlx, const QString &data);

    SoapClient &client() { return *m_client; }

private:
    std::unique_ptr<SoapClient> m_own;
    SoapClient *m_client;
};

// An empty address takes the built-in one (with "?wsdl" when useWSDL).
std::unique_ptr<cgsOutAccessSoap> GetcgsOutAccessSoap(bool useWSDL, const QString &addr, SoapClient *client = nullptr);

} // namespace vm
