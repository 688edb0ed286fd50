#pragma once
// A bracket opened on a control (an update count, a paste, a flag) and closed when the scope ends, or
// at End, only while what it watches is still there: a handler called inside may free the control.
// Built on plat::onExitAlive. An exception out of the closing at End reaches End's caller, as one
// out of a bare closing would; one out of a closing while the scope unwinds is dropped.
#include "platform/CallOut.h"

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace plat {

class TBracket {
public:
    // An opening that reaches application code answers whether what it holds stands (a bool): on no
    // nothing is closed, and Opened() tells the caller to stop.
    template <typename OpenStep>
    TBracket(TWatch Watch, OpenStep&& Open, std::function<void()> Close) : watch_(Watch) {
        if constexpr (std::is_same_v<std::invoke_result_t<OpenStep&>, bool>) {
            if (!Open()) {
                opened_ = false;
                return;
            }
        } else {
            Open();
        }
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
    // Whether the opening stood and what the bracket watches is still there.
    [[nodiscard]] bool Opened() const { return opened_ && watch_.alive(); }

    [[nodiscard]] bool End() {
        close_.reset();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return watch_.alive();
    }

private:
    TWatch watch_;
    std::exception_ptr error_;
    bool opened_ = true;
    std::optional<TOnExitAlive<std::function<void()>>> close_;  // last: closes before the rest goes
};

}  // namespace plat
