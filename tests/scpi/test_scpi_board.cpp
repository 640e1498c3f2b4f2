// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel-scpi's server in this process on the simulated board, where the
// board's faults can be raised: clock and conversion errors reach the error
// queue and the questionable status, a failed call is a positive error and
// no output, and a lost client or a stop of the server returns the board
// to zero.
#include <QTest>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "instrument.h"
#include "qandex.h"
#include "qandex_board.h"
#include "qandex_sim.h"
#include "scpi_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The server on its own thread, serving QAN000.
class Served {
public:
    Served() : m_instrument(m_board, "test"), m_server(m_instrument, Options())
    {
        BoardFailure failure;
        std::string error;
        // Listen is tried only when the board opened. If either fails, no thread is started and
        // Ok() tells the test, which must check it before using the port.
        m_ok = m_board.Open("QAN000", 0, failure) && m_server.Listen(error);
        // Listening has begun before the thread starts, so a client may connect as soon as the
        // constructor returns.
        if (m_ok)
            m_thread = std::thread([this] { m_server.Run(); });
    }
    // The thread is joined before the board is closed, so the server cannot be using the board by
    // then. After StopServer, or a failed start, there is no thread to join and only the close is
    // left.
    ~Served()
    {
        if (m_thread.joinable()) {
            m_server.Stop();
            m_thread.join();
        }
        m_board.Close(false);
    }
    bool Ok() const { return m_ok; }
    int Port() const { return m_server.Port(); }
    uint16_t Id() const { return m_board.Id(); }
    // May be called once, and only after a good start: joining a thread that is not joinable
    // throws.
    void StopServer()
    {
        m_server.Stop();
        m_thread.join();
    }

private:
    static ServerOptions Options()
    {
        ServerOptions o;
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        // The port chosen is read back through Port().
        o.port = 0;
        return o;
    }
    // The order of these members matters: the instrument is built on the board and the server on
    // the instrument, and they are destroyed in reverse.
    QandexBoard m_board;
    Instrument m_instrument;
    ScpiServer m_server;
    std::thread m_thread;
    bool m_ok = false;
};

// A plain client: a line out, a line back.
class Client {
public:
    // A failed connection leaves m_fd at -1, and the first Send then fails the test.
    explicit Client(int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() { Close(); }
    // May be called again. Setting m_fd to -1 keeps the destructor from closing a descriptor
    // number that has since gone to something else.
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    void Send(const std::string &line)
    {
        std::string all = line + "\n";
        // MSG_NOSIGNAL turns a closed connection into a failed send instead of a signal that would
        // end the test program. A failed QCOMPARE leaves only Send, so the caller carries on with
        // the test marked as failed.
        QCOMPARE(send(m_fd, all.data(), all.size(), MSG_NOSIGNAL), ssize_t(all.size()));
    }
    std::string Ask(const std::string &line)
    {
        Send(line);
        std::string answer;
        auto until = Clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (Clock::now() < until) {
            // Waits at most 100 ms at a time, so the deadline of 10 seconds is looked at even when
            // nothing arrives. One byte is read per turn, which leaves whatever follows the
            // newline for the next Ask.
            pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                if (recv(m_fd, &c, 1, 0) != 1)
                    break;
                if (c == '\n')
                    return answer;
                answer += c;
            }
        }
        // Matches no expected reply, so the comparison fails and shows what did arrive.
        return "(no answer: " + answer + ")";
    }

private:
    int m_fd = -1;
};

double OutputValue(uint16_t id)
{
    // Stays NaN if the call stores nothing. NaN equals no value, so a wait for a voltage cannot
    // succeed by accident.
    double v = NAN;
    QanSimOutputValue(id, &v);
    return v;
}

// Waits for a condition that another thread brings about.
template <class F>
bool Eventually(F done)
{
    auto until = Clock::now() + std::chrono::seconds(10);
    // The condition is tried at least once, and it runs on the test's thread. One that uses Ask
    // can itself take up to 10 seconds.
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

class TestScpiBoard : public QObject {
    Q_OBJECT

private slots:
    // Runs after the test function has returned, when its Served has already joined the server and
    // closed the board.
    void cleanup() { QanSimReset(); }

    void boardErrors_data()
    {
        QTest::addColumn<bool>("clock");
        QTest::addColumn<QString>("code");
        // The value the whole register should read, not a bit's position: 4 for the clock error
        // and 1 for the conversion error, with no other bit set.
        QTest::addColumn<int>("bit");
        QTest::newRow("clock error") << true << "10100" << 4;
        QTest::newRow("conversion error") << false << "10101" << 1;
    }
    void boardErrors()
    {
        QFETCH(bool, clock);
        QFETCH(QString, code);
        QFETCH(int, bit);
        Served served;
        QVERIFY(served.Ok());
        Client client(served.Port());
        QCOMPARE(client.Ask("OUTP ON;OUTP?;:STAT:QUES?"), std::string("1;0"));
        clock ? QanSimRaiseClockError(served.Id()) : QanSimRaiseDaError(served.Id());
        // The fault reaches the instrument through the server's thread, so it is waited for.
        // Reading the condition register does not clear the event register, which is still to be
        // read below.
        QVERIFY(Eventually([&] { return client.Ask("STAT:QUES:COND?") == std::to_string(bit); }));
        QCOMPARE(client.Ask("*STB?"), std::to_string(4));  // the queue holds an error
        QString error = QString::fromStdString(client.Ask("SYST:ERR?"));
        QVERIFY2(error.startsWith(code + ",\""), qPrintable(error));
        QCOMPARE(client.Ask("STAT:QUES?;:STAT:QUES?"), std::to_string(bit) + ";0");  // read, then cleared
        // The simulated board reports the fault and goes on.
        QCOMPARE(client.Ask("OUTP?;:SYST:ERR?"), std::string("1;0,\"No error\""));
    }

    void failedCallOutputsNothing()
    {
        Served served;
        QVERIFY(served.Ok());
        Client client(served.Port());
        // Fails one call only, so the second OUTP ON below succeeds.
        QanSimFailNext("QanStartAo", QAN_ERR_NO_MEMORY);
        QCOMPARE(client.Ask("OUTP ON;OUTP?"), std::string("0"));
        QCOMPARE(client.Ask("SYST:ERR?"), std::string("10016,\"Out of memory; QanStartAo\""));
        QCOMPARE(OutputValue(served.Id()), 0.0);
        QCOMPARE(client.Ask("OUTP ON;OUTP?"), std::string("1"));  // the next start is the board's again
    }

    void returnsToZero_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("client goes away") << "close";
        QTest::newRow("server stops") << "stop";
        QTest::newRow("output off") << "off";
        QTest::newRow("burst ends") << "burst";
    }
    void returnsToZero()
    {
        QFETCH(QString, how);
        Served served;
        QVERIFY(served.Ok());
        Client client(served.Port());
        const uint16_t id = served.Id();
        if (how == "burst") {
            QCOMPARE(client.Ask("FUNC SQU;FREQ 100;VOLT 1;VOLT:OFFS 0.5;:BURS:NCYC 2;STAT ON;:OUTP ON;:OUTP?"),
                std::string("1"));
            // Two cycles at 100 Hz last 20 ms, after which the output must go off with no command
            // from the client.
            QVERIFY(Eventually([&] { return client.Ask("OUTP?") == "0"; }));
        } else {
            // DC in 0 to 1 V: 0.75 V within a code.
            QCOMPARE(client.Ask("FUNC DC;VOLT:OFFS 0.75;:OUTP ON;:OUTP?;:VOLT:RANG:CODE?"), std::string("1;55"));
            // 1/65536 V is one code of a 0 to 1 V range. Waiting for the level first makes the
            // later return to zero a real change.
            QVERIFY(Eventually([&] { return std::abs(OutputValue(id) - 0.75) < 1.0 / 65536; }));
            if (how == "close")
                client.Close();
            else if (how == "stop")
                served.StopServer();
            else
                client.Send("OUTP OFF");
        }
        // Read from the simulator and not asked of the server, since the client or the server may
        // be gone by now.
        QVERIFY(Eventually([&] { return OutputValue(id) == 0.0; }));
    }
};

QTEST_GUILESS_MAIN(TestScpiBoard)
#include "test_scpi_board.moc"
