// A picture of a whole window as a PNG file, drawn off-screen so that other
// windows on top of it do not matter.
#pragma once

#include <string>

class Fl_Window;

// False with a reason in `error` when the file cannot be written.
bool SimSaveWindowPng(Fl_Window* w, const std::string& path, std::string& error);
