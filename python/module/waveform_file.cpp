// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform_file.h"

#include "library_failure.h"

// Settles the format, reads the file, then resolves the column against the channels found. Each
// failure it reports is a ReadFailure with a stable reason code, and its message begins with the
// path except for a bad format name. picked is set only after a successful read, so a caller must
// not rely on it when this throws.
FormatData ReadWaveformFile(const std::string &path, const std::optional<std::string> &format,
    const ColumnChoice &column, double gain, int &picked)
{
    FormatOptions options;
    options.gain = gain;
    if (format && !ParseFormatName(*format, options.format))
        throw ReadFailure{"bad_format_name", path,
            "no format " + *format + ": the formats are auto, text, csv, wav, npy, f32 and i16"};
    // A text file is read as columns only when one is asked for, as tandrel-run reads it.
    if (options.format == WaveFormat::Auto && column && DetectFormat(path.c_str()) == WaveFormat::Text)
        options.format = WaveFormat::Csv;
    FormatData data;
    if (Outcome outcome = ReadFormatFile(path.c_str(), options, data); !outcome) {
        // The reason's stable code, and the words tandrel-run says after the file's name.
        bool bare = outcome.reason == Reason::CannotOpen && outcome.detail.empty();
        std::string words = !IsOpenProblem(outcome.reason) ? OutcomeWords(outcome)
            : bare                                         ? std::string("cannot be opened")
                                                           : "cannot be opened: " + OutcomeWords(outcome);
        throw ReadFailure{ReasonCode(outcome.reason), path, path + ": " + words};
    }
    std::string error;
    picked = -1;
    if (!column)
        return data;
    // An int counts from 0: in a three-column file 2 is the last and 3 is refused.
    if (const int *index = std::get_if<int>(&*column)) {
        if (*index >= 0 && static_cast<size_t>(*index) < data.channels.size()) {
            picked = *index;
            return data;
        }
        throw ReadFailure{"no_column", path,
            path + ": no column " + std::to_string(*index) + ": the file has " + std::to_string(data.channels.size()) +
                (data.channels.size() == 1 ? " column" : " columns") + ", indexed from 0"};
    }
    // Text goes to FindChannel; a negative result means no match, and error completes the message.
    picked = FindChannel(data, std::get<std::string>(*column), error);
    if (picked < 0)
        throw ReadFailure{"no_column", path, path + ": " + error};
    return data;
}
