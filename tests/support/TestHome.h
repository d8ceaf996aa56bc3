#pragma once
#include <string>

// A home of the test process's own: HOME and the XDG folders point into a fresh
// temporary folder for as long as the object lives, so that nothing the
// program or a program the tests start writes by default (settings, recent
// drawings, recovery copies, caches) reaches the user's. Made first thing in
// every test main; removed when the process that made it ends.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& path() const { return root_; }

private:
    std::string root_;
    int owner_ = 0;  // the process that made it; a forked child leaves it alone
};
