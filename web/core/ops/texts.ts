// Why an operation refused its input, in both languages. The apostrophe of "can’t" is U+2019.

import { textTable } from "../../locale";

export const taskOpTexts = textTable({
  zh: {
    emptyInput: "写点内容再记",
    timePassed: "提醒时间已过去",
    repeatEnded: "这个重复已经结束了",
    taskMissing: "任务不存在",
    stateChanged: "任务状态已变化，未保存",
    emptyTitle: "标题不能为空",
  },
  en: {
    emptyInput: "Type something first",
    timePassed: "That time has already passed",
    repeatEnded: "This repeat has already ended",
    taskMissing: "Task not found",
    stateChanged: "Task changed; nothing saved",
    emptyTitle: "Title can’t be empty",
  },
});

export type TaskOpRefusal = keyof ReturnType<typeof taskOpTexts>;
