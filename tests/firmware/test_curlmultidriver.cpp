#include "firmware/CurlMultiDriver.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kTransferWaitMs = 10000;

// A loopback HTTP/1.0 server in this process, on the same event loop as the
// driver: each request gets the body and the connection's end, or, when
// silent, nothing at all.
class LoopbackServer : public QObject {
public:
    LoopbackServer(QByteArray body, bool silent) : m_body(std::move(body)), m_silent(silent)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_silent || !m_request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                                  + "\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/image"; }
    bool requested() const { return m_request.contains("\r\n\r\n"); }

private:
    QTcpServer m_server;
    QByteArray m_body;
    bool m_silent;
    QByteArray m_request;
};

class CurlMultiDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlMultiDriverTest::write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        driver.finished = [this](CURL* done, CURLcode code) {
            EXPECT_EQ(done, easy);
            results.push_back(code);
            enabledAtEnd = enabledNotifiers();
        };
    }
    void TearDown() override { curl_easy_cleanup(easy); }

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* test = static_cast<CurlMultiDriverTest*>(self);
        test->body.append(data, qsizetype(size * count));
        test->enabledWhileWriting = qMax(test->enabledWhileWriting, test->enabledNotifiers());
        return size * count;
    }

    int enabledNotifiers() const
    {
        int count = 0;
        for (const QSocketNotifier* notifier : driver.findChildren<QSocketNotifier*>())
            count += notifier->isEnabled() ? 1 : 0;
        return count;
    }
    int notifiers() const { return int(driver.findChildren<QSocketNotifier*>().size()); }

    // Adds the transfer and waits until the driver has reported its end.
    void runToEnd(const QByteArray& url)
    {
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        driver.add(easy);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !results.empty(); }, kTransferWaitMs));
    }

    CurlMultiDriver driver;
    CURL* easy = nullptr;
    std::vector<CURLcode> results;
    QByteArray body;
    int enabledWhileWriting = 0;
    int enabledAtEnd = -1;
};

// A transfer over a socket runs on the notifiers alone; once libcurl drops
// the socket that the server closed, nothing watches it any more.
TEST_F(CurlMultiDriverTest, RunsASocketTransferToItsEndAndDropsItsNotifiers)
{
    const QByteArray image(300 * 1024, 'x');
    LoopbackServer server(image, false);
    runToEnd(server.url());

    ASSERT_EQ(results, std::vector<CURLcode>{CURLE_OK});
    EXPECT_EQ(body, image);
    EXPECT_GE(enabledWhileWriting, 1) << "the data came through a notifier";
    EXPECT_EQ(enabledAtEnd, 0) << "no notifier is left on for a dropped socket";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notifiers(), 0);
}

// A file is read without any socket: the timer's time-out action alone
// begins and ends the transfer.
TEST_F(CurlMultiDriverTest, TimerDrivesATransferThatWaitsOnNothing)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("firmware notes");
    file.flush();
    runToEnd("file://" + QFile::encodeName(file.fileName()));

    ASSERT_EQ(results, std::vector<CURLcode>{CURLE_OK});
    EXPECT_EQ(body, "firmware notes");
    EXPECT_EQ(notifiers(), 0);
}

// A transfer removed while it waits for its reply takes its socket along:
// its notifiers go off at once, and no end is reported for it.
TEST_F(CurlMultiDriverTest, RemovingARunningTransferSwitchesOffItsNotifiers)
{
    LoopbackServer server({}, true);
    curl_easy_setopt(easy, CURLOPT_URL, server.url().constData());
    driver.add(easy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requested() && enabledNotifiers() > 0; }, kTransferWaitMs));

    driver.remove(easy);
    EXPECT_EQ(enabledNotifiers(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(results.empty());
}

} // namespace
