// Text renderings of raw bytes: copy, hexadecimal, Base64, UU and XX.
//
// The formats are stateless; each is one shared instance reached through
// StringFormat(id). The query language turns Base64 text into BLOB bytes with
// TStringFormat_MIME64; the protections use the formats for their string
// transforms.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class EStringFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Format ids as stored by callers.
constexpr int32_t fmtDEFAULT = -1;
constexpr int32_t fmtNONE = 0;
constexpr int32_t fmtCOPY = 1;
constexpr int32_t fmtHEX = 16;
constexpr int32_t fmtHEXL = 1016;
constexpr int32_t fmtMIME64 = 4196;
constexpr int32_t fmtUU = 21845;
constexpr int32_t fmtXX = 22616;

class TStringFormat {
public:
    virtual ~TStringFormat() = default;
    // Text in this format to raw bytes.
    virtual std::string DecodeFromString(std::string_view Text) const;
    // Raw bytes to text in this format.
    virtual std::string EncodeToString(std::string_view Data) const;
    virtual std::string GetFormatName() const { return "copy Input to Output"; }
    virtual int32_t GetFormatId() const { return fmtCOPY; }
    virtual bool IsValidText(std::string_view Text, bool ForDecoding) const;
    // The character table; empty for the copy format.
    virtual std::string_view GetAlphabet() const { return {}; }
};

class TStringFormat_HEX : public TStringFormat {
public:
    std::string DecodeFromString(std::string_view Text) const override;
    std::string EncodeToString(std::string_view Data) const override;
    std::string GetFormatName() const override { return "Hexadecimal"; }
    int32_t GetFormatId() const override { return fmtHEX; }
    bool IsValidText(std::string_view Text, bool ForDecoding) const override;
    std::string_view GetAlphabet() const override;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
public:
    std::string GetFormatName() const override { return "Hexadecimal lowercase"; }
    int32_t GetFormatId() const override { return fmtHEXL; }
    std::string_view GetAlphabet() const override;
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
    std::string DecodeFromString(std::string_view Text) const override;
    std::string EncodeToString(std::string_view Data) const override;
    std::string GetFormatName() const override { return "MIME Base 64"; }
    int32_t GetFormatId() const override { return fmtMIME64; }
    std::string_view GetAlphabet() const override;
};

class TStringFormat_UU : public TStringFormat {
public:
    std::string DecodeFromString(std::string_view Text) const override;
    std::string EncodeToString(std::string_view Data) const override;
    std::string GetFormatName() const override { return "UU Coding"; }
    int32_t GetFormatId() const override { return fmtUU; }
    bool IsValidText(std::string_view Text, bool ForDecoding) const override;
    std::string_view GetAlphabet() const override;
};

class TStringFormat_XX : public TStringFormat_UU {
public:
    std::string GetFormatName() const override { return "XX Coding"; }
    int32_t GetFormatId() const override { return fmtXX; }
    std::string_view GetAlphabet() const override;
};

// The registered format with that id (fmtDEFAULT gives Base64), or nullptr.
const TStringFormat* StringFormat(int32_t Id);

// Raw bytes to text in format Id. Id 0 or empty data give "". An unknown id
// or data the format cannot render raise EStringFormat.
std::string StrToFormat(std::string_view Data, int32_t Id);
// Text in format Id to raw bytes; text the format does not accept raises.
std::string FormatToStr(std::string_view Text, int32_t Id);

// The C-style entry points: a negative Len runs to the terminating zero byte.
std::string StrToFormat(const void* Data, int32_t Len, int32_t Id);
std::string FormatToStr(const void* Text, int32_t Len, int32_t Id);
