// A small picture of what a web view shows, as its engine draws it, for
// telling whether two views show the same (core/picture_likeness.h).
#pragma once

#include <functional>

#include "core/picture_likeness.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

// Asks the engine for the visible part of `view` and brings it down to
// kLikenessWidth by kLikenessHeight cells. `answer` gets it later, in the
// event loop, or an empty picture when the engine could not draw one (no
// page, an ended process); never once `cancellable` is cancelled.
void AskForSmallPicture(WebKitWebView* view, GCancellable* cancellable,
                        std::function<void(SmallPicture)> answer);
