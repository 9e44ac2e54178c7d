/*
 * Tests vm::lookUpHost and vm::connectWithin with an injected resolver that blocks until released,
 * and with the system resolver that is used when none is passed. StuckResolver hands each resolver
 * copy the same shared future and shared counter, so the test can count calls and its destructor
 * can free every call still waiting.
 */
#include "HostLookup.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace {

// A resolver that never answers until the test lets it go, as a resolver
// behind a dead name server does; it counts its calls.
struct StuckResolver {
    std::promise<void> release;
    // Shared, so every resolver copy waits on the one promise that the destructor sets.
    std::shared_future<void> released = release.get_future().share();
    // Held by shared_ptr so that the count taken inside resolver calls is the one the test reads.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    vm::HostResolver resolver() const
    {
        return [released = released, calls = calls](const QString &, QString *) {
            ++*calls;
            // Blocks this call until the destructor sets the promise; only after that does it
            // return the loopback address.
            released.wait();
            return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
        };
    }
    // Setting the value lets any resolver call still blocked after the test return normally.
    ~StuckResolver() { release.set_value(); }
};

TEST(HostLookupTest, NameThatNeverResolvesEndsAtTheDeadline)
{
    StuckResolver stuck;
    QString why;
    // The resolver never answers within 100 ms, so the lookup gives up with an empty list and puts
    // a reason in why.
    EXPECT_TRUE(vm::lookUpHost(QStringLiteral("kiosk.stuck.test"), QDeadlineTimer(100), &why, stuck.resolver()).isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("no address"))) << why.toStdString();

    QTcpSocket socket;
    EXPECT_FALSE(vm::connectWithin(socket, QStringLiteral("kiosk.stuck.test"), 80, QDeadlineTimer(100), &why,
                                   stuck.resolver()));
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    // One call each from lookUpHost and connectWithin, each abandoned at its deadline.
    EXPECT_EQ(*stuck.calls, 2) << "both waited on the resolver and gave up on it";
}

TEST(HostLookupTest, AddressTextNeedsNoLookUp)
{
    StuckResolver stuck;
    QString why;
    for (const QString &text : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")})
        EXPECT_EQ(vm::lookUpHost(text, QDeadlineTimer(100), &why, stuck.resolver()), QList<QHostAddress>{QHostAddress(text)});
    EXPECT_EQ(*stuck.calls, 0);
}

TEST(HostLookupTest, SystemResolverFindsLocalhost)
{
    QString why;
    const QList<QHostAddress> found = vm::lookUpHost(QStringLiteral("localhost"), QDeadlineTimer(10000), &why);
    ASSERT_FALSE(found.isEmpty()) << why.toStdString();
    for (const QHostAddress &a : found)
        EXPECT_TRUE(a.isLoopback()) << a.toString().toStdString();
}

TEST(HostLookupTest, UnknownNameFailsWithTheResolversWord)
{
    QString why;
    EXPECT_TRUE(vm::lookUpHost(QStringLiteral("no-such-host.invalid"), QDeadlineTimer(10000), &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
