// SPDX-License-Identifier: GPL-3.0-or-later
// tandrel._qandex: the device library, the shared readers and tandrel-run's
// check, as the pure-Python package tandrel uses them. Every call that may
// take long runs with the GIL released; failures become the package's own
// exceptions (tandrel._errors).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <string>
#include <vector>

#include "board_device.h"
#include "converter.h"
#include "event_window.h"
#include "library_failure.h"
#include "output_ranges.h"
#include "qandex.h"
#include "verify_run.h"
#include "waveform_file.h"

namespace py = pybind11;

namespace {

using Release = py::call_guard<py::gil_scoped_release>;
using Samples = py::array_t<float, py::array::c_style>;

// Raises the exception that the package's factory makes of these arguments.
void Raise(const char *factory, const py::tuple &args)
{
    // The factory returns a finished exception instance; it is set together with its own type, so
    // Python raises that very object. The GIL must be held here, as it is once unwinding has ended
    // a released scope.
    py::object error = py::module_::import("tandrel._errors").attr(factory)(*args);
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): pybind11's translator type takes it by value
void Translate(std::exception_ptr failure)
{
    // Rethrowing the pending exception is how its type is found; a null pointer may not be
    // rethrown, hence the test. An exception that no handler here names leaves this function, and
    // pybind11 then offers it to the translators registered earlier.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const LibraryFailure &f) {
        Raise("board_error", py::make_tuple(f.status, f.function, f.message));
    } catch (const ReadFailure &f) {
        Raise("read_error", py::make_tuple(f.reason, f.path, f.message));
    } catch (const VerifyUnavailable &f) {
        Raise("verify_error", py::make_tuple(f.message));
    }
}

// Both arms are wrapped in py::object because the conditional operator needs one common type.
// Presence is the caller's own test, so a present 0 stays the integer 0 and does not become None.
py::object OrNone(bool present, int64_t value)
{
    return present ? py::object(py::int_(value)) : py::object(py::none());
}

// The figures of tandrel-run --json's "verify", under the same keys.
py::dict VerifyDict(const VerifyReport &v)
{
    py::dict d;
    d["method"] = v.method;
    d["compared"] = v.compared;
    d["mismatches"] = v.mismatches;
    d["max_error_lsb"] = v.maxErrorLsb;
    // The first* fields are read only when a mismatch was recorded; the key is set either way, so
    // Python code can look it up without testing for it first.
    if (v.haveFirst) {
        py::dict first;
        first["index"] = v.firstIndex;
        first["channel"] = v.firstChannel;
        first["wanted"] = v.firstWanted;
        first["seen"] = v.firstSeen;
        d["first_mismatch"] = first;
    } else {
        d["first_mismatch"] = py::none();
    }
    // A negative figure means there is none to give: -1 becomes None, while 0 is a real count and
    // stays 0.
    d["timing_mismatches"] = OrNone(v.timingMismatches >= 0, v.timingMismatches);
    d["produced"] = OrNone(v.produced >= 0, v.produced);
    d["not_seen"] = v.notSeen;
    py::list reasons;
    for (const NotSeen &why : v.notSeenWhy) {
        py::dict one;
        one["reason"] = why.reason;
        one["samples"] = why.samples;
        one["message"] = why.message;
        reasons.append(one);
    }
    d["not_seen_reasons"] = reasons;
    py::list channels;
    for (const ChannelVerify &c : v.channels) {
        py::dict one;
        one["channel"] = c.channel;
        one["compared"] = c.compared;
        one["mismatches"] = c.mismatches;
        one["max_error_lsb"] = c.maxErrorLsb;
        channels.append(one);
    }
    d["channels"] = channels;
    return d;
}

// The array's shape depends on the choice: a picked column, or a file with just one, gives a 1-D
// array of count samples; otherwise it is 2-D, with a row per sample and a column per channel.
py::tuple ReadWaveform(
    const std::string &path, const std::optional<std::string> &format, const ColumnChoice &column, double gain)
{
    FormatData data;
    int picked = -1;
    {
        // Scoped to the read alone, since everything after it makes Python objects. If
        // ReadWaveformFile throws, unwinding takes the GIL back before Translate runs.
        py::gil_scoped_release release;
        data = ReadWaveformFile(path, format, column, gain, picked);
    }
    const auto count = static_cast<py::ssize_t>(data.count);
    py::array_t<float> samples;
    // With no column asked for, picked is -1 and max turns it into index 0, the single channel.
    // With picked 2 in a four-channel file, channels[2] is handed over and the others stay with
    // data.
    if (picked >= 0 || data.channels.size() == 1) {
        // The reader's own array, handed over without a copy.
        float *values = data.channels[static_cast<size_t>(std::max(picked, 0))].samples.release();
        // release() has given up the reader's ownership, so this capsule becomes the one owner and
        // frees the values when the last array based on it goes. Passing it as the base is also
        // what stops pybind11 from copying the values into a new array.
        py::capsule owner(values, [](void *p) { delete[] static_cast<float *>(p); });
        samples = py::array_t<float>({count}, {static_cast<py::ssize_t>(sizeof(float))}, values, owner);
    } else {
        const auto n = static_cast<py::ssize_t>(data.channels.size());
        // Three channels of 1000 samples give shape (1000, 3) in C order, the same interleaving
        // that VerifyRun::Starting reads.
        samples = py::array_t<float>({count, n});
        auto out = samples.mutable_unchecked<2>();
        for (py::ssize_t c = 0; c < n; ++c) {
            const float *column_values = data.channels[static_cast<size_t>(c)].samples.get();
            for (py::ssize_t k = 0; k < count; ++k)
                out(k, c) = column_values[k];
        }
    }
    py::dict info;
    info["format"] = FormatName(data.format);
    info["samples"] = data.count;
    py::list names;
    for (const FormatChannel &c : data.channels)
        names.append(c.name);
    info["columns"] = names;
    // None here does not imply a 2-D array: a one-column file read without a column choice gives
    // 1-D samples and None.
    info["column"] = picked >= 0 ? py::object(py::int_(picked)) : py::object(py::none());
    info["sample_rate_hz"] = data.sampleRateHz > 0 ? py::object(py::float_(data.sampleRateHz)) : py::object(py::none());
    const WaveformCensus &census = data.skipped.census;
    info["not_numbers"] = census.notNumbers;
    info["first_not_number_line"] = census.firstNotNumberLine;
    info["trailing_text"] = census.trailingText;
    info["first_trailing_text_line"] = census.firstTrailingTextLine;
    info["nul_bytes"] = census.nulBytes;
    info["binary"] = census.binary;
    info["skipped_lines"] = data.skipped.lines;
    info["first_skipped_line"] = data.skipped.firstLine;
    return py::make_tuple(samples, info);
}

}  // namespace

PYBIND11_MODULE(_qandex, m)
{
    m.doc() = "The device library, the shared readers and tandrel-run's check, for the tandrel package.";
    py::register_exception_translator(&Translate);

    m.attr("OUTPUT_END") = AOM_OUTPUT_END;
    m.attr("REPEAT_COUNT") = AOM_REPEAT_COUNT;
    m.attr("CLOCK_ERROR") = AOM_CLOCK_ERROR;
    m.attr("DA_ERROR") = AOM_DA_ERROR;
    m.attr("UNDERRUN") = AOM_UNDERRUN;
    m.attr("QUEUE_LOW") = AOM_QUEUE_LOW;
    m.attr("MEMORY_SAMPLES") = QAN_AO_MEMORY_SAMPLES;
    m.attr("MEMORY_RING") = QAN_AO_MEMORY_RING;
    m.attr("MEMORY_STREAM") = QAN_AO_MEMORY_STREAM;
    py::dict statuses;
    statuses["DEVICE_NAME"] = QAN_ERR_DEVICE_NAME;
    statuses["DEVICE_ID"] = QAN_ERR_DEVICE_ID;
    statuses["CHANNELS"] = QAN_ERR_CHANNELS;
    statuses["RANGE"] = QAN_ERR_RANGE;
    statuses["REPEAT_TIMES"] = QAN_ERR_REPEAT_TIMES;
    statuses["CLOCK"] = QAN_ERR_CLOCK;
    statuses["SAMPLE_COUNT"] = QAN_ERR_SAMPLE_COUNT;
    statuses["CHANNEL_NUMBER"] = QAN_ERR_CHANNEL_NUMBER;
    statuses["BUSY"] = QAN_ERR_BUSY;
    statuses["NO_DATA"] = QAN_ERR_NO_DATA;
    statuses["NO_CHANNEL"] = QAN_ERR_NO_CHANNEL;
    statuses["NO_MEMORY"] = QAN_ERR_NO_MEMORY;
    statuses["BOARD_RANGE"] = QAN_ERR_BOARD_RANGE;
    statuses["BOARD_CLOCK"] = QAN_ERR_BOARD_CLOCK;
    statuses["BOARD_LENGTH"] = QAN_ERR_BOARD_LENGTH;
    statuses["BOARD_DRIVER"] = QAN_ERR_BOARD_DRIVER;
    statuses["QUEUE_FULL"] = QAN_ERR_QUEUE_FULL;
    statuses["NOT_ARMED"] = QAN_ERR_NOT_ARMED;
    m.attr("STATUSES") = statuses;

    m.def(
        "find_output_range", [](const std::string &text) { return FindOutputRange(text); }, py::arg("text"),
        "The index in ranges() of the range that text names as every program's --range does, or -1.");
    m.def(
        "ranges",
        [] {
            std::vector<std::tuple<int, std::string, double, double, std::string>> list;
            for (const OutputRange &r : kOutputRanges) {
                const Range *range = FindRange(r.code);
                list.emplace_back(r.code, r.label, range->low, range->high, UnitOf(*range));
            }
            return list;
        },
        "The library's output ranges in the console's order: (code, label, low, high, unit).");

    py::class_<EventWindow>(m, "EventWindow", "A window that receives a board's notifications.")
        .def(py::init<>())
        .def(
            "wait",
            [](EventWindow &w, double timeout) {
                // The guard releases the GIL for the whole lambda, so it may build only C++
                // values; pybind11 turns the vector into a list of tuples after the guard has
                // ended.
                std::vector<std::tuple<int, double>> out;
                for (const BoardEvent &e : w.Wait(timeout))
                    out.emplace_back(static_cast<int>(e.message), e.time);
                return out;
            },
            py::arg("timeout"), Release(),
            "Waits up to timeout seconds; returns (message, monotonic time) of what arrived.")
        .def("wake", &EventWindow::Wake, Release(), "Ends the current or the next wait at once.")
        .def("close", &EventWindow::Close, Release(), "No notification arrives once this returns.");

    py::class_<BoardDevice>(m, "Device", "One open board; its end releases it.")
        .def(py::init<const std::string &>(), py::arg("name"), Release())
        .def_property_readonly("id", &BoardDevice::Id)
        .def_property_readonly("is_open", &BoardDevice::IsOpen)
        .def("channel_count", &BoardDevice::ChannelCount, Release())
        .def("setup", &BoardDevice::Setup, py::arg("channels"), py::arg("range_code"), py::arg("clock_us"),
            py::arg("memory_type"), py::arg("events"), Release())
        .def(
            "write",
            [](const BoardDevice &d, const Samples &samples) {
                // Pointer and size are taken while the GIL is held, and the argument keeps the
                // array alive for the call, so the copy can run without the GIL. The size counts
                // all elements: shape (1000, 2) gives 2000. noconvert refuses a float64 array
                // instead of converting it into a temporary.
                const float *values = samples.data();
                const auto count = static_cast<int64_t>(samples.size());
                py::gil_scoped_release release;
                d.Write(values, count);
            },
            py::arg("samples").noconvert(), "Copies a C-ordered float32 array into the board's memory.")
        .def("start", &BoardDevice::Start, py::arg("repeat"), Release())
        .def("arm", &BoardDevice::Arm, py::arg("repeat"), Release())
        .def("stop", &BoardDevice::Stop, Release())
        .def("queue_room", &BoardDevice::QueueRoom, Release())
        .def("set_queue_level", &BoardDevice::SetQueueLevel, py::arg("samples"), Release())
        .def("end_stream", &BoardDevice::EndStream, Release())
        .def("stream_status", &BoardDevice::StreamStatus, Release())
        .def("passes_done", &BoardDevice::PassesDone, Release())
        .def("close", &BoardDevice::Close, Release())
        .def("forget", &BoardDevice::Forget);

    m.def(
        "trigger_together",
        [](const std::vector<const BoardDevice *> &devices) {
            // The numeric ids are collected before the GIL is released, so the trigger works from
            // its own list and touches no Python object.
            std::vector<uint16_t> ids;
            ids.reserve(devices.size());
            for (const BoardDevice *d : devices)
                ids.push_back(d->Id());
            py::gil_scoped_release release;
            TriggerTogether(ids);
        },
        py::arg("devices"), "Starts the armed boards together.");

    // Calls must come in the order starting, ended, finish: starting works out the wanted codes,
    // ended fixes the end time that a loopback run stopped early is measured by, and finish
    // compares.
    py::class_<VerifyRun>(m, "VerifyRun", "One output checked as tandrel-run --verify checks it.")
        .def(py::init<const std::string &, const std::vector<int> &, int, float, double>(), py::arg("device"),
            py::arg("channels"), py::arg("range_code"), py::arg("clock_us"), py::arg("tolerance_lsb"), Release())
        .def(
            "starting",
            [](VerifyRun &v, const BoardDevice &device, const Samples &samples, int64_t scans) {
                // Starting turns the samples into codes before it returns and keeps no pointer to
                // them, so the array need live only as long as this call.
                const float *values = samples.data();
                const auto count = static_cast<int64_t>(samples.size());
                py::gil_scoped_release release;
                v.Starting(device, values, count, scans);
            },
            py::arg("device"), py::arg("samples").noconvert(), py::arg("scans"))
        .def("ended", &VerifyRun::Ended, Release())
        .def(
            "finish",
            [](VerifyRun &v, int64_t requested, int64_t done, bool stoppedEarly) {
                // Declared outside the released scope because VerifyDict makes Python objects and
                // so needs the GIL back; a guard on the whole lambda would not allow that.
                VerifyReport report;
                {
                    py::gil_scoped_release release;
                    report = v.Finish(requested, done, stoppedEarly);
                }
                return VerifyDict(report);
            },
            py::arg("passes_requested"), py::arg("passes_done"), py::arg("stopped_early"),
            "The verify figures under tandrel-run --json's keys.");

    // No Release guard here, as ReadWaveform releases the GIL itself around the read. The column's
    // Python type picks its meaning: the str "2" goes to the text alternative, a header name or a
    // number from 1, while the int 2 is an index from 0, so the third column.
    m.def("read_waveform", &ReadWaveform, py::arg("path"), py::arg("format"), py::arg("column"), py::arg("gain"),
        "Reads a waveform file with the shared readers: (samples, info).");
}
