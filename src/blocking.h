#pragma once
// Moves one waiting bridge call onto the pool for blocking work; the command answers when it is
// done, without any thread waiting for it.

#include <functional>
#include <string>
#include <string_view>

#include "platform/framework/pool.h"
#include "src/answer.h"

namespace mirelo {

// "后台任务异常：" / "Background task failed: " followed by the pool's description of the failure.
std::string background_task_failed(std::string_view detail);

// Runs `work` on the pool; `done` receives its answer, or the "Background task failed" error
// when it threw, when no pool thread could be started for it, or when the pool was shut down
// before it ran. `done` is called exactly once, from the pool thread (or the thread that shut
// the pool down, or the caller when no thread could be started).
void blocking(framework::Pool& pool, std::function<Answer()> work, std::function<void(Answer)> done);

}  // namespace mirelo
