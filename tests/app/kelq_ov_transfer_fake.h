// A stand-in for the evaluation exchange's transfer object: installed as the
// neighbour table's factory for a scope, it records each request with the
// bytes its request file held when the object was made, and ends a request
// only when the test says so (with or without an answer file).
#pragma once

#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_transfer.h"

#include <QPointer>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov_test {

class FakeTransfer : public kelqOVTransfer {
public:
    FakeTransfer(kelqOVTransferArgs a, bool ok) : args(std::move(a)), ok_(ok) {}
    bool isOk() const override { return ok_; }
    void startRequest() override { ++starts; }
    void cancelRequest() override { ++cancels; }

    // Writes the answer file (none: no file) and ends the request.
    void finish(const std::optional<std::string> &answer, bool error = false)
    {
        if (answer)
            std::ofstream(args.answerFile, std::ios::binary) << *answer;
        failed_ = error;
        emit ft_complete(error);
    }
    // Ends the request as one that broke off after part of its answer.
    void breakOff(const std::string &partOfAnswer)
    {
        broke_ = true;
        finish(partOfAnswer, true);
    }
    // Ends the request as one that never reached the server.
    void notReach()
    {
        notReached_ = true;
        status = 0;
        finish(std::string(), true);
    }
    bool brokeOff() const override { return broke_; }
    bool notReached() const override { return notReached_; }
    int httpStatus() const override { return status; }
    std::string failureText() const override
    {
        if (!failed_)
            return "";
        return broke_ ? "curl error 18: transfer closed"
               : notReached_ ? "curl error 7: Connection refused"
                             : "curl error 26: Failed to open/read local data";
    }

    kelqOVTransferArgs args;
    int status = 200; // the answer's HTTP status
    int starts = 0;
    int cancels = 0;

private:
    bool ok_;
    bool broke_ = false;
    bool notReached_ = false;
    bool failed_ = false;
};

class FakeTransfers {
public:
    // ok: the success flag every new object reports.
    explicit FakeTransfers(bool ok = true) : ok(ok)
    {
        old_ = std::move(kelq_ovNeighbours().newFileTransfer);
        kelq_ovNeighbours().newFileTransfer = [this](kel_el_estack *st, const kelqOVTransferArgs &args) {
            Made m;
            m.args = args;
            std::ifstream in(args.localFile, std::ios::binary);
            m.request = std::string(std::istreambuf_iterator<char>(in), {});
            m.stack = st != nullptr;
            auto *t = new FakeTransfer(args, this->ok);
            m.object = t;
            made.push_back(std::move(m));
            return t;
        };
    }
    ~FakeTransfers() { kelq_ovNeighbours().newFileTransfer = std::move(old_); }
    FakeTransfers(const FakeTransfers &) = delete;
    FakeTransfers &operator=(const FakeTransfers &) = delete;

    struct Made {
        kelqOVTransferArgs args;
        std::string request;          // the request file's bytes at that moment
        bool stack = false;           // a stack was given
        QPointer<FakeTransfer> object; // NULL once deleted
    };
    std::vector<Made> made;
    bool ok;

private:
    std::function<kelqOVTransfer *(kel_el_estack *, const kelqOVTransferArgs &)> old_;
};

} // namespace ov_test
