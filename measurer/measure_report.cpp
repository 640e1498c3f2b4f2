// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_report.h"

#include <cmath>
#include <cstdio>

#include "json_string.h"

namespace {

std::string Number(double v)
{
    // JSON has no way to write infinity or NaN. The text report calls this too, so it can show
    // "null" there.
    if (!std::isfinite(v))
        return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string Xml(const std::string &s)
{
    std::string out;
    // Bytes are taken as unsigned so that those of UTF-8 sequences, 0x80 and up, pass unchanged.
    // As signed chars they would be negative, fall under 0x20 and turn into blanks.
    for (unsigned char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n')
                out += ' ';  // not allowed in XML 1.0
            else
                out += static_cast<char>(c);
        }
    }
    return out;
}

// A figure's value as JSON: true/false for monotonic, a count for missing codes.
std::string ValueJson(const Figure &f, const std::optional<double> &v)
{
    // The value is passed apart from the figure because the same conversion serves both its value
    // and its limit.
    if (!v)
        return "null";
    if (f.kind == LimitKind::Required)
        return *v != 0 ? "true" : "false";
    return Number(*v);
}

std::string ValueText(const Figure &f, const std::optional<double> &v)
{
    if (!v)
        return "-";
    if (f.kind == LimitKind::Required)
        return *v != 0 ? "yes" : "no";
    // Counts print without decimals and other figures with four, so 3 missing codes read "3" and
    // an INL of 0.5 reads "0.5000".
    char text[40];
    std::snprintf(text, sizeof text, f.kind == LimitKind::MostCount ? "%.0f" : "%.4f", *v);
    return text;
}

std::string LimitText(const Figure &f)
{
    if (!f.limit)
        return "";
    // The limit goes through ValueText with the figure's own kind, so it has the same decimals as
    // the value beside it: a ceiling of -80 reads "<= -80.0000".
    switch (f.kind) {
    case LimitKind::Magnitude: return "|x| <= " + ValueText(f, f.limit);
    case LimitKind::Floor: return ">= " + ValueText(f, f.limit);
    case LimitKind::Ceiling: return "<= " + ValueText(f, f.limit);
    case LimitKind::Required: return *f.limit != 0 ? "required" : "not required";
    case LimitKind::MostCount: return "<= " + ValueText(f, f.limit);
    }
    // For a kind outside the enumerators, which the switch lets through.
    return "";
}

const FigureRule &RuleOf(const std::string &key)
{
    // Compares contents, as key is a std::string. An unknown key gets the first rule, so the
    // returned reference is valid as long as the rule list is not empty.
    for (const FigureRule &s : FigureRules())
        if (key == s.key)
            return s;
    return FigureRules().front();
}

}  // namespace

bool MeasureReport::Passed() const
{
    // A figure without a verdict does not count against the board, so a report with no limits, or
    // no figures yet, passes. JudgeFigures has to run first for the answer to mean anything.
    for (const Figure &f : figures)
        if (f.pass && !*f.pass)
            return false;
    return true;
}

void JudgeFigures(MeasureReport &report, const Limits &limits)
{
    // Clearing first allows judging again, against other limits, without doubling the figures.
    report.figures.clear();
    // Going by the rules fixes the order of all the reports. A key that matches neither test that
    // was run adds no figure, so a static run lists no SNR. A new rule needs a branch below, or it
    // never shows up.
    for (const FigureRule &rule : FigureRules()) {
        std::string key = rule.key;
        std::optional<double> value;
        bool measured = false;
        if (const StaticFigures *s = report.statics ? &*report.statics : nullptr) {
            // Tells whether the key belongs to a test that was run, apart from whether it has a
            // value. The last else takes it back for keys not known here.
            measured = true;
            if (key == "offset_lsb")
                value = s->offsetLsb;
            else if (key == "offset_pct_fs")
                value = s->offsetPctFs;
            else if (key == "gain_error_lsb")
                value = s->gainErrorLsb;
            else if (key == "gain_error_pct_fs")
                value = s->gainErrorPctFs;
            else if (key == "inl_endpoint_lsb")
                value = s->inlEndPoint.lsb;
            else if (key == "inl_best_fit_lsb")
                value = s->inlBestFit.lsb;
            else if (key == "dnl_lsb")
                value = s->dnl.lsb;
            else if (key == "monotonic")
                value = s->monotonic ? 1 : 0;
            else if (key == "missing_codes")
                value = static_cast<double>(s->missingCodes.size());
            else if (key == "noise_lsb")
                value = s->noiseKnown ? std::optional<double>(s->noiseLsb) : std::nullopt;
            else
                measured = false;
        }
        // Skipped once a static key has matched, so that its value is kept.
        if (const DynamicFigures *d = report.dynamics ? &*report.dynamics : nullptr; d && !measured) {
            measured = true;
            if (key == "snr_db")
                value = d->snrDb;
            else if (key == "sinad_db")
                value = d->sinadDb;
            else if (key == "thd_db")
                value = d->thdDb;
            else if (key == "sfdr_db")
                value = d->sfdrDb;
            else if (key == "enob")
                value = d->enob;
            else
                measured = false;
        }
        // Judge is called even for an empty value, which keeps the figure in the list.
        if (measured)
            report.figures.push_back(Judge(rule, value, limits));
    }
}

std::string ReportText(const MeasureReport &r)
{
    std::string out = r.device + " (" + r.backend + "), output " + std::to_string(r.channel) + ", input " +
        std::to_string(r.input) + ", range " + r.rangeLabel + "\n";
    if (r.statics) {
        const StaticFigures &s = *r.statics;
        out += "static: " + std::to_string(r.codes) + " codes, " + std::to_string(r.average) +
            " readings each; worst INL at code " + std::to_string(s.inlEndPoint.code) + " (end point), " +
            std::to_string(s.inlBestFit.code) + " (best fit); worst DNL at code " + std::to_string(s.dnl.code) +
            (s.adjacent ? "" : " (a stretch between swept codes)") + "\n";
    }
    if (r.dynamics) {
        const DynamicFigures &d = *r.dynamics;
        out += "dynamic: " + std::to_string(r.cycles) + " cycles in " + std::to_string(r.samples) + " samples at " +
            Number(d.dbfs) + " dBFS; harmonics";
        // A harmonic whose own flag is false has its level replaced by a dash here and by null in
        // the JSON.
        for (const Harmonic &h : d.harmonics)
            out += " " + std::to_string(h.order) + ": " + (h.own ? Number(h.dbc) + " dBc" : "-");
        out += "; sine fit SINAD " + Number(d.fitSinadDb) + " dB, ENOB " + Number(d.fitEnob) + "\n";
    }
    for (const Figure &f : r.figures) {
        char line[200];
        // The widths line the columns up; 18 holds the longest key handled above,
        // gain_error_pct_fs, with one to spare. A figure without a limit leaves the last columns
        // blank.
        std::snprintf(line, sizeof line, "%-18s %14s %-8s %-16s %s\n", f.key.c_str(), ValueText(f, f.value).c_str(),
            RuleOf(f.key).unit, LimitText(f).c_str(), f.pass ? (*f.pass ? "pass" : "FAIL") : "");
        out += line;
    }
    out += r.Passed() ? "result: pass\n" : "result: FAIL\n";
    return out;
}

std::string ReportJson(const MeasureReport &r)
{
    // The document is put together by hand. Each section before the figures ends with its own
    // comma, so static and dynamic can be left out without breaking the syntax; this holds because
    // "figures" and "pass" always follow.
    std::string out = "{\n  \"schema\": 1,\n  \"tool\": " + JsonString(r.tool) +
        ",\n  \"version\": " + JsonString(r.version) + ",\n  \"date\": " + JsonString(r.date) + ",\n";
    // The board's "codes" is r.steps, while the one in the static section is r.codes, the number
    // swept.
    out += "  \"board\": {\"device\": " + JsonString(r.device) + ", \"backend\": " + JsonString(r.backend) +
        ", \"channel\": " + std::to_string(r.channel) + ", \"input\": " + std::to_string(r.input) +
        ", \"codes\": " + std::to_string(r.steps) + "},\n";
    out += "  \"range\": {\"code\": " + std::to_string(r.rangeCode) + ", \"label\": " + JsonString(r.rangeLabel) +
        ", \"low\": " + Number(r.low) + ", \"high\": " + Number(r.high) + ", \"unit\": " + JsonString(r.unit) + "},\n";
    out += "  \"serial\": " + (r.serial.empty() ? std::string("null") : JsonString(r.serial)) + ",\n";
    out += "  \"method\": " + JsonString(r.method) + ",\n";
    if (r.statics) {
        const StaticFigures &s = *r.statics;
        std::string missing;
        // The separator goes before every item but the first, so an empty list comes out as [].
        for (size_t i = 0; i < s.missingCodes.size(); ++i)
            missing += (i ? ", " : "") + std::to_string(s.missingCodes[i]);
        out += "  \"static\": {\"codes\": " + std::to_string(r.codes) + ", \"average\": " + std::to_string(r.average) +
            ", \"offset_at_code\": " + Number(s.offsetCode) +
            ", \"inl_endpoint_code\": " + std::to_string(s.inlEndPoint.code) +
            ", \"inl_best_fit_code\": " + std::to_string(s.inlBestFit.code) +
            ", \"dnl_code\": " + std::to_string(s.dnl.code) + ", \"dnl_method\": " +
            JsonString(
                s.adjacent ? "each code against the next" : "each stretch between swept codes against its width") +
            ", \"missing_code_list\": [" + missing + "]},\n";
    }
    if (r.dynamics) {
        const DynamicFigures &d = *r.dynamics;
        std::string harmonics;
        for (size_t i = 0; i < d.harmonics.size(); ++i) {
            const Harmonic &h = d.harmonics[i];
            // One operand has to be a std::string, as two string literals cannot be added.
            harmonics += std::string(i ? ", " : "") + "{\"order\": " + std::to_string(h.order) +
                ", \"bin\": " + std::to_string(h.bin) + ", \"dbc\": " + (h.own ? Number(h.dbc) : "null") + "}";
        }
        out += "  \"dynamic\": {\"samples\": " + std::to_string(r.samples) +
            ", \"cycles\": " + std::to_string(r.cycles) +
            ", \"window\": \"none\", \"amplitude_dbfs\": " + Number(d.dbfs) +
            ", \"spur_bin\": " + std::to_string(d.spurBin) + ", \"harmonics\": [" + harmonics + "],\n" +
            "              \"sine_fit\": {\"amplitude\": " + Number(d.fit.amplitude) +
            ", \"cycles_per_sample\": " + Number(d.fit.cyclesPerSample) + ", \"phase\": " + Number(d.fit.phase) +
            ", \"offset\": " + Number(d.fit.offset) + ", \"residual_rms\": " + Number(d.fit.residualRms) +
            ", \"sinad_db\": " + Number(d.fitSinadDb) + ", \"enob\": " + Number(d.fitEnob) + "}},\n";
    }
    out += "  \"figures\": {";
    for (size_t i = 0; i < r.figures.size(); ++i) {
        const Figure &f = r.figures[i];
        // Value, limit and verdict are each null on their own account: a figure can have a value
        // and no limit.
        out += std::string(i ? "," : "") + "\n    " + JsonString(f.key) + ": {\"value\": " + ValueJson(f, f.value) +
            ", \"limit\": " + ValueJson(f, f.limit) +
            ", \"pass\": " + (f.pass ? (*f.pass ? "true" : "false") : "null") + "}";
    }
    out += "\n  },\n  \"pass\": " + std::string(r.Passed() ? "true" : "false") + "\n}\n";
    return out;
}

std::string ReportJunit(const MeasureReport &r)
{
    // Counted ahead of the cases because the totals stand in the opening tags. A figure without a
    // verdict adds nothing.
    int failures = 0;
    for (const Figure &f : r.figures)
        failures += f.pass && !*f.pass;
    // Left unescaped here, since Xml is applied once where it is written; doing it twice would
    // spoil an ampersand in a serial.
    std::string suite = r.device + " " + r.rangeLabel + (r.serial.empty() ? "" : " " + r.serial);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"tandrel-measure\" tests=\"" + std::to_string(r.figures.size()) + "\" failures=\"" +
        std::to_string(failures) + "\">\n";
    out += "  <testsuite name=\"" + Xml(suite) + "\" tests=\"" + std::to_string(r.figures.size()) + "\" failures=\"" +
        std::to_string(failures) + "\" errors=\"0\" skipped=\"0\" timestamp=\"" + Xml(r.date) + "\">\n";
    for (const Figure &f : r.figures) {
        // The class is picked by key, so a new dynamic figure has to be added here as well as in
        // JudgeFigures, or it is filed under static.
        std::string classname = std::string("tandrel-measure.") +
            (f.key == "snr_db" || f.key == "sinad_db" || f.key == "thd_db" || f.key == "sfdr_db" || f.key == "enob"
                    ? "dynamic"
                    : "static");
        // One sentence serves both the failure message and the case's output. It is escaped on
        // writing, which the "<" of a limit needs inside an attribute.
        std::string said = f.key + " = " + ValueText(f, f.value) + " " + RuleOf(f.key).unit;
        if (f.limit)
            said += ", limit " + LimitText(f);
        out += "    <testcase classname=\"" + Xml(classname) + "\" name=\"" + Xml(f.key) + "\" time=\"0\">\n";
        // Only a failed limit makes a failure element; a figure without a limit is written as a
        // plain case, which JUnit readers count as passed.
        if (f.pass && !*f.pass)
            out += "      <failure message=\"" + Xml(said) + "\" type=\"limit\"/>\n";
        out += "      <system-out>" + Xml(said) + "</system-out>\n    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}
