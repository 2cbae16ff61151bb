// The words and numbers that every view of the level diagram shares.
#pragma once

#include "chain/compute.h"

#include <ctime>
#include <optional>
#include <string>

// Everything a diagram's scale must hold, in dBm: each clip level, and the
// signal and the noise where they are known; with peaks, the signal's
// peaks, that many dB above it.
void scale_span(const results &m, double &lo, double &hi, const std::optional<double> &peaks = {});
// Worksheet text (CP437 bytes) as UTF-8.
std::string utf8_of(const char *cp437);
// A character of the Basic Multilingual Plane appended as UTF-8.
void append_utf8(std::string &out, char32_t u);
// The chain ID as a picture's title, in UTF-8; empty when none was entered.
std::string chain_heading(const results &m);
// "3 mix amp", a device by its number and label; "input" for node 0.
std::string node_called(const results &m, int n);
// Which devices leave the least headroom and which are clipped, and where
// the chain clips at its input: "Limit: 1 pre amp, 3 mix amp, ... ".
// With peaks, the peak headroom beside it, and a device whose peaks clip
// among the clipped, "(its peaks)".
std::string limit_note(const results &m, const std::optional<double> &peaks = {});
// Whether node n makes as much of the output noise as the noise-dominant
// source, as the shares show (one decimal): a tie names them all.
bool noise_dominant(const results &m, int n);
// Which sources make the most of the output noise: "Noise-dominant: ...".
std::string noise_note(const results &m);
// The time a build that must come out the same asks for, SOURCE_DATE_EPOCH,
// or else the given one. A value that is not a plain decimal count of
// seconds up to the end of 9999 is ignored, the same as one not set.
std::time_t source_date(std::time_t otherwise);
// t in UTC by strftime's format.
std::string utc_text(std::time_t t, const char *format);
