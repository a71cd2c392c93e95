// Test helper for the forms the main window opens: answers the modal run of
// one form class with a scripted action and hands every other dialog to the
// hook that was installed before (usually ov_test::RecordDialogs).
#pragma once

#include "ui/kelq_dialog.h"

#include <functional>
#include <optional>
#include <utility>

namespace ov_test {

template <class Form> class FormAnswers {
public:
    // action gets the form before its run and returns the exec result.
    explicit FormAnswers(std::function<int(Form &)> action)
    {
        old_ = kelq_setModalHook([this, action = std::move(action)](kelQDialog &d) -> std::optional<int> {
            if (auto *f = qobject_cast<Form *>(&d)) {
                ++runs;
                return action(*f);
            }
            return old_ ? old_(d) : std::nullopt;
        });
    }
    ~FormAnswers() { kelq_setModalHook(std::move(old_)); }
    FormAnswers(const FormAnswers &) = delete;
    FormAnswers &operator=(const FormAnswers &) = delete;

    int runs = 0;

private:
    kelqModalHook old_;
};

} // namespace ov_test
