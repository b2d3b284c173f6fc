#pragma once

// What the program asks of the operating system beyond standard C++, Qt and libcurl. One file
// per system implements it and sockets.h (linux.cpp, windows.cpp).
//
// File names inside the program are UTF-8 on every system; they become the system's own form
// here and nowhere else.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shopvane::platform {

// A file name as the file system takes it (UTF-16 on Windows), and back.
std::filesystem::path NativePath(const std::string& name);
std::string NameOf(const std::filesystem::path& path);
// The name for a library that opens files with the C runtime's narrow fopen (the ANSI code page
// on Windows): the name itself where that code page holds it, else the file's short name;
// nothing when neither serves.
std::optional<std::string> NarrowName(const std::string& name);

// Opens path as a new file for writing; fails when anything lies at that name already, so a file
// or a link planted there is neither reused nor followed. The file gets exactly the permission
// bits given, or without them the system's default for a new file (Windows has no such bits).
// -1 on failure, with errno EEXIST when something lies at that name.
int CreateNewFile(const std::string& path, std::optional<unsigned> permissions);
// Writes all the bytes, flushes them to the disk and closes the file; false if any of it failed
// (the file is closed all the same).
bool WriteAndClose(int file, std::string_view bytes);
// Puts from in place of to, at once. False when the system refuses, e.g. on Windows while another
// program holds to open (a spreadsheet program does): to then stays as it was.
bool PutInPlace(const std::string& from, const std::string& to);

// This process's number, for names of files of its own.
long ProcessId();

// Starting with the user's session: the program (its full path, UTF-8) with its one argument, or
// not at all. Windows: a value of the user's Run key; Linux: an XDG autostart entry. False when
// the system refused.
bool SetStartsWithSession(bool on, const std::string& program, const std::string& argument);
bool StartsWithSession();

}  // namespace shopvane::platform
