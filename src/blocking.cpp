/*
 * Runs work on the pool and turns a result, an exception, a cancellation or a refused submission
 * alike into an Answer for done.
 */
#include "src/blocking.h"

#include <exception>
#include <memory>

#include "src/lang.h"

namespace mirelo {

std::string background_task_failed(std::string_view detail) {
  return lang::tr("后台任务异常：", "Background task failed: ") + std::string(detail);
}

void blocking(framework::Pool& pool, std::function<Answer()> work, std::function<void(Answer)> done) {
  // Shared because the job, the cancel handler and the outer catch each need the same callback.
  auto shared_done = std::make_shared<std::function<void(Answer)>>(std::move(done));
  try {
    pool.submit(
        [work = std::move(work), shared_done] {
          Answer answer = Answer::null();
          // Only work is inside this try; done is called after it, so an exception from done is
          // not turned into a second answer.
          try {
            answer = work();
          } catch (const std::exception& e) {
            answer = Answer::error(background_task_failed(e.what()));
          } catch (...) {
            answer = Answer::error(background_task_failed("unknown failure"));
          }
          (*shared_done)(std::move(answer));
        },
        [shared_done] { (*shared_done)(Answer::error(background_task_failed("task was cancelled"))); });
  } catch (const std::exception& e) {
    // No pool thread could take the work, so it never runs.
    (*shared_done)(Answer::error(background_task_failed(e.what())));
  }
}

}  // namespace mirelo
