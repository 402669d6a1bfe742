/*
 * Logger's operations each hold the logger's own lock through CritSecExitor for the whole call and
 * forward to the ErrorLog journal. Messages are mapped to the kinds 'E', 'I' and 'X'. The numeric
 * helpers format into a stack buffer without the lock, then call AddData, which takes it.
 * StartMethod makes its reset, context and fixed entries under one hold, so no other thread's
 * entries can fall between them.
 */
#include "core/Logger.h"

#include <cinttypes>
#include <cstdio>

#include "core/StringBuffer.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

Logger::~Logger() = default;

void Logger::GetAsXml(StringBuffer& out) {
    CritSecExitor hold(*this);
    log_.GetAsXml(out);
}

void Logger::GetAsHtml(StringBuffer& out) {
    CritSecExitor hold(*this);
    log_.GetAsHtml(out);
}

void Logger::GetAsText(StringBuffer& out) {
    CritSecExitor hold(*this);
    log_.GetAsText(out);
}

bool Logger::AddError(const char* text) {
    CritSecExitor hold(*this);
    // Whatever AddMessage does, the call reports success.
    log_.AddMessage('E', text);
    return true;
}

bool Logger::AddInfo(const char* text) {
    CritSecExitor hold(*this);
    log_.AddMessage('I', text);
    return true;
}

bool Logger::AddRaw(const char* text) {
    CritSecExitor hold(*this);
    log_.AddMessage('X', text);
    return true;
}

bool Logger::ResetLog() {
    CritSecExitor hold(*this);
    log_.ResetLog();
    return true;
}

// The flag is ignored.
bool Logger::OpenContext(const char* name, bool) {
    CritSecExitor hold(*this);
    log_.OpenContext(name);
    return true;
}

bool Logger::CloseContext() {
    CritSecExitor hold(*this);
    log_.CloseContext();
    return true;
}

bool Logger::AddData(const char* tag, const char* value) {
    CritSecExitor hold(*this);
    return log_.AddData(tag, value);
}

void Logger::AddFixedData(const char* tag, const char* value) {
    CritSecExitor hold(*this);
    log_.AddFixedData(tag, value);
}

void Logger::StartMethod(const char* name, const char* const (*fixed)[2], size_t fixedCount) {
    CritSecExitor hold(*this);
    log_.ResetLog();
    log_.OpenContext(name);
    for (size_t i = 0; i < fixedCount; ++i) {
        log_.AddFixedData(fixed[i][0], fixed[i][1]);
    }
}

bool Logger::AddDataInt(const char* tag, int32_t value) {
    char text[16];
    // 16 characters hold the longest int32, "-2147483648", with its NUL.
    std::snprintf(text, sizeof text, "%d", value);
    return AddData(tag, text);
}

bool Logger::AddDataInt64(const char* tag, int64_t value) {
    char text[24];
    // 24 characters hold the 20 of the longest int64 and the NUL.
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return AddData(tag, text);
}

bool Logger::AddDataHex(const char* tag, uint32_t value) {
    char text[16];
    // "0x" plus at most 8 hex digits fits in 16.
    std::snprintf(text, sizeof text, "0x%x", value);
    return AddData(tag, text);
}

void Logger::AddTickCount(const char* tag) {
    char text[16];
    // The tick count is written in hex without the "0x" that AddDataHex adds.
    std::snprintf(text, sizeof text, "%x", platform::TickCount());
    AddData(tag, text);
}

bool Logger::WriteLogFile(bool, const char* path) {
    StringBuffer xml;
    GetAsXml(xml);
    platform::BinaryFile file;
    // A null path fails before any file is opened, and the write happens only after a successful
    // open. The XML is rendered under the lock; the file is written without it.
    return path && file.Open(path, platform::BinaryFile::Mode::WriteTruncate) &&
           file.Write(xml.GetString(), xml.GetSize());
}
