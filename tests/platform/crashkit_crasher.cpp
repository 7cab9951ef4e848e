// Installs the crash kit, then crashes the way its second argument names:
//   crashkit_crasher <dumpDir> segv|stackoverflow|abort|exception|purevirtual|fpe|trap|bus|threads
#include "crashkit.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>

#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

// Stays in memory at the crash; the dump must never contain it.
volatile char g_secret[32];

NO_SANITIZE void nullWrite()
{
    volatile int* volatile p = nullptr;
    *p = 42;
}

NO_SANITIZE int recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = char(depth);
    return recurse(depth + 1) + pad[0];
}

NO_SANITIZE int divide(int a, int b)
{
    return a / b;
}

} // namespace

// Outside the anonymous namespace, so the compiler cannot list every
// override and drop the call.
namespace crasher {

struct Base
{
    Base() { callIt(); }
    virtual ~Base() = default;
    virtual void pure() = 0;
    // Through an opaque pointer, so the compiler cannot see the object's type.
    NO_SANITIZE void callIt()
    {
        Base* volatile self = this;
        self->pure();
    }
};

struct Derived : Base
{
    void pure() override {}
};

} // namespace crasher

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const rlimit noCore = {0, 0}; // no core files from the crashes on purpose
    setrlimit(RLIMIT_CORE, &noCore);
    std::strcpy(const_cast<char*>(g_secret), "SECRET-PASSWORD-4711");
    if (!crashkit::install(QString::fromUtf8(argv[1])))
        return 3;
    const char* mode = argv[2];
    std::fflush(stdout);
    if (!std::strcmp(mode, "segv"))
        nullWrite();
    else if (!std::strcmp(mode, "stackoverflow"))
        return recurse(0);
    else if (!std::strcmp(mode, "abort"))
        std::abort();
    else if (!std::strcmp(mode, "exception"))
        throw std::runtime_error("nobody catches this");
    else if (!std::strcmp(mode, "purevirtual"))
        crasher::Derived d;
    else if (!std::strcmp(mode, "fpe"))
        return divide(argc, argc - 3);
    else if (!std::strcmp(mode, "trap"))
        __builtin_trap();
    else if (!std::strcmp(mode, "bus"))
        std::raise(SIGBUS);
    else if (!std::strcmp(mode, "threads")) {
        // Several threads fault at the same moment.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&go] {
                while (!go.load())
                    std::this_thread::yield();
                nullWrite();
            });
        go = true;
        for (auto& t : threads)
            t.join();
    }
    return 4;
}
