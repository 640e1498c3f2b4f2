// SPDX-License-Identifier: GPL-3.0-or-later
// The library when memory runs out: an entry point whose work cannot get
// memory returns QAN_ERR_NO_MEMORY rather than throwing into its caller, and
// the library goes on as before once memory is back. This program's
// operator new fails on the test's thread while it is told to.
#include <QTest>

#include <cstdlib>
#include <new>

#include "board_calls.h"

namespace {

thread_local bool g_noMemory = false;

// Runs one library call with every allocation on this thread failing.
template <typename Call>
int32_t WithoutMemory(Call &&call)
{
    g_noMemory = true;
    int32_t status = call();
    g_noMemory = false;
    return status;
}

}  // namespace

void *operator new(std::size_t size)
{
    void *p = g_noMemory ? nullptr : std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

class TestBoardNoMemory : public QObject {
    Q_OBJECT
private slots:
    void init() { QanSimReset(); }
    void cleanup() { QanSimReset(); }

    void refusesACallWithoutMemoryAndGoesOn()
    {
        uint16_t id = 0;
        QCOMPARE(WithoutMemory([&] { return QanInit("QAN000", &id); }), QAN_ERR_NO_MEMORY);
        id = Open();
        QVERIFY(id);
        const float samples[] = {1, 2, 3, 4};
        QCOMPARE(WithoutMemory([&] { return QanSetAoSamplingDataEx(id, 4, samples); }), QAN_ERR_NO_MEMORY);
        QCOMPARE(QanSetAoSamplingDataEx(id, 4, samples), QAN_SUCCESS);
        QCOMPARE(QanEnableAo(id, 0), QAN_SUCCESS);
        QCOMPARE(WithoutMemory([&] { return QanStartAo(id); }), QAN_ERR_NO_MEMORY);

        // Nothing stays locked or half made: the board opened, and it puts
        // its samples out.
        QCOMPARE(QanStartAo(id), QAN_SUCCESS);
        QCOMPARE(QanStopAo(id), QAN_SUCCESS);
    }
};

QTEST_GUILESS_MAIN(TestBoardNoMemory)
#include "test_board_no_memory.moc"
