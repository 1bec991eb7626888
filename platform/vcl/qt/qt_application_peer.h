#pragma once

#include <memory>

class TApplicationPeer;

// The application on the toolkit: its style, its icon, its loop and its error box.
std::unique_ptr<TApplicationPeer> NewQtApplicationPeer();
