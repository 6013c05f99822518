#pragma once
/* Test builds and the start-up benchmark's bare page: the script whose answer marks the first
 * paint. From the first animation frame it waits until the root element holds something (a page
 * without one holds its content from the start), then one frame more, so it answers once the
 * frame with the content has been drawn. Plain C, so the benchmark's C program can include it. */

#define MIRELO_FIRST_PAINT_SCRIPT                                                                    \
  "return await new Promise(function (done) {"                                                       \
  "  function frame() {"                                                                             \
  "    var root = document.getElementById('root');"                                                  \
  "    if (!root || root.childElementCount > 0) requestAnimationFrame(function () { done(true); });" \
  "    else requestAnimationFrame(frame);"                                                           \
  "  }"                                                                                              \
  "  requestAnimationFrame(frame);"                                                                  \
  "});"
