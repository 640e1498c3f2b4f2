// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument behind the parser: IEEE 488.2's common commands, SCPI's
// mandatory ones and an arbitrary waveform generator's, run on a board.
// Every query is answered from what the board is doing: Refresh() reads it
// first, so that an output that ended or failed reads as off, and the
// board's clock and conversion errors are in the error queue.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "error_queue.h"
#include "output_board.h"
#include "scpi_parser.h"
#include "signal_plan.h"

class Instrument {
public:
    Instrument(OutputBoard &board, std::string version);

    // Runs the message's commands in order, up to the first error; returns
    // the answers to its queries as one line, empty when it had none.
    std::string Execute(const ScpiMessage &message);
    // Takes note of what the board did since the last look.
    void Refresh();
    // Ends the output and returns the board to zero, as a lost client does.
    void StopOutput();
    bool Playing() const { return m_playing; }

    struct Command;  // one entry of the command table

private:
    using Args = std::vector<ScpiParam>;
    int Run(const ScpiMessage &m, const ScpiCommand &c, std::string &answer);

    // The commands, each returning 0 or an SCPI error code.
    int Idn(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Rst(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Cls(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Opc(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OpcQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Wai(const ScpiMessage &, const ScpiCommand &, std::string &);
    int EsrQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Ese(const ScpiMessage &, const ScpiCommand &, std::string &);
    int EseQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int StbQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Sre(const ScpiMessage &, const ScpiCommand &, std::string &);
    int SreQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int TstQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Trg(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ErrorQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ErrorCountQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int VersionQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OperEventQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OperConditionQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OperEnable(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OperEnableQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int QuesEventQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int QuesConditionQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int QuesEnable(const ScpiMessage &, const ScpiCommand &, std::string &);
    int QuesEnableQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int StatusPreset(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Function(const ScpiMessage &, const ScpiCommand &, std::string &);
    int FunctionQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Frequency(const ScpiMessage &, const ScpiCommand &, std::string &);
    int FrequencyQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Amplitude(const ScpiMessage &, const ScpiCommand &, std::string &);
    int AmplitudeQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Offset(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OffsetQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int High(const ScpiMessage &, const ScpiCommand &, std::string &);
    int HighQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Low(const ScpiMessage &, const ScpiCommand &, std::string &);
    int LowQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int RangeAuto(const ScpiMessage &, const ScpiCommand &, std::string &);
    int RangeAutoQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int RangeCode(const ScpiMessage &, const ScpiCommand &, std::string &);
    int RangeCodeQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ArbSelect(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ArbSelectQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ArbRate(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ArbRateQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ArbPointsQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int DataArb(const ScpiMessage &, const ScpiCommand &, std::string &);
    int DataArbDac(const ScpiMessage &, const ScpiCommand &, std::string &);
    int DataClear(const ScpiMessage &, const ScpiCommand &, std::string &);
    int DataCatalogQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int Output(const ScpiMessage &, const ScpiCommand &, std::string &);
    int OutputQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int TriggerSource(const ScpiMessage &, const ScpiCommand &, std::string &);
    int TriggerSourceQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int BurstState(const ScpiMessage &, const ScpiCommand &, std::string &);
    int BurstStateQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int BurstCycles(const ScpiMessage &, const ScpiCommand &, std::string &);
    int BurstCyclesQuery(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ByteOrder(const ScpiMessage &, const ScpiCommand &, std::string &);
    int ByteOrderQuery(const ScpiMessage &, const ScpiCommand &, std::string &);

    // Shared steps.
    int StoreArb(const ScpiMessage &m, const ScpiCommand &c, bool dac);
    int SetLevels(double amplitude, double offset);
    int SetShape(Shape shape);
    bool Holds(Shape shape, double amplitude, double offset) const;
    std::vector<int> Ranges(double low, double high) const;
    int Restart();
    int StartOutput();
    void EndOutput();
    void PushError(int code, const std::string &detail = {});
    void SetOperCondition(uint32_t bits, bool on);

    struct Settings {
        Shape shape = Shape::Sine;
        double frequency = 1000, amplitude = 0.1, offset = 0;
        double sampleRate = 40000;
        std::string arb;  // the selected waveform's key, empty for none
        bool rangeAuto = true;
        int rangeCode = 0;  // while the range is not automatic
        bool triggerBus = false;
        bool burst = false;
        int32_t burstCycles = 1;
        bool swapped = false;  // blocks least significant byte first
    };
    struct Waveform {
        std::string name;  // as sent
        std::vector<float> values;
    };

    OutputBoard &m_board;
    std::string m_version;
    ErrorQueue m_errors;
    Settings m_settings;
    std::map<std::string, Waveform> m_waveforms;  // by upper-case name
    size_t m_storedPoints = 0;
    bool m_outputOn = false;  // asked for with OUTPut ON, and not ended since
    bool m_playing = false;   // the board is outputting
    int m_activeRange = -1;
    BoardState m_seen;
    uint8_t m_esr = 0x80, m_ese = 0, m_sre = 0;  // the event status register starts with power-on
    uint32_t m_operCondition = 0, m_operEvent = 0, m_operEnable = 0;
    uint32_t m_quesCondition = 0, m_quesEvent = 0, m_quesEnable = 0;
};
