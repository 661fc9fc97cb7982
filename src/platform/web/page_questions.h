// Two questions the page's recovery asks the engine. Each answer comes later,
// in the event loop, unless `cancellable` is cancelled first (then never).
#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebResource WebKitWebResource;
typedef struct _GCancellable GCancellable;

// Whether `document` (a page's main resource, loaded) came empty.
void AskIfEmpty(WebKitWebResource* document, GCancellable* cancellable,
                std::function<void(bool empty)> answer);

// Whether `view`'s web process answers: `answer` runs when it does. The
// question (could Copy run now) is answered on the process's main thread, so
// not while a script loops there. It costs less than running a script: on a
// still page, about 10 ms of CPU a minute against 30 to 40 ms.
void AskIfAnswering(WebKitWebView* view, GCancellable* cancellable, std::function<void()> answer);
