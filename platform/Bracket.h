#pragma once
// A bracket opened on a control (an update count, a paste, a flag) and closed when the scope ends, or
// at End, only while what it watches is still there: a handler called inside may free the control.
// Built on plat::onExitAlive. An exception out of the closing at End reaches End's caller, as one
// out of a bare closing would; one out of a closing while the scope unwinds is dropped.
#include "platform/CallOut.h"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace plat {

class TBracket {
public:
    TBracket(TWatch Watch, const std::function<void()>& Open, std::function<void()> Close) : watch_(Watch) {
        Open();
        close_.emplace(std::move(Watch), [this, close = std::move(Close)] {
            try {
                close();
            } catch (...) {
                error_ = std::current_exception();
            }
        });
    }
    TBracket(const TBracket&) = delete;
    TBracket& operator=(const TBracket&) = delete;

    // Closes the bracket now; false when what it watches went (inside the bracket or with its
    // closing): the caller then touches none of it.
    [[nodiscard]] bool End() {
        close_.reset();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return watch_.alive();
    }

private:
    TWatch watch_;
    std::exception_ptr error_;
    std::optional<TOnExitAlive<std::function<void()>>> close_;  // last: closes before the rest goes
};

}  // namespace plat
