// The texts the wrappers give when a native answer cannot be used.

import { textTable } from "../locale";

export const nativeTexts = textTable({
  zh: {
    notString: (cmd: string) => `${cmd} 返回值不是字符串`,
    unparsable: (cmd: string) => `${cmd} 返回值无法解析`,
    nativeUnparsable: "原生返回无法解析",
    icloudUnknown: "云盘文件夹返回了无法识别的结果",
    syncUnknown: "同步返回了无法识别的结果",
    syncStartFailed: "同步启动失败",
    syncEnqueueFailed: "交给同步引擎失败",
    syncAckFailed: "确认收件箱失败",
    syncNoResponse: "同步模块没有响应",
  },
  en: {
    notString: (cmd: string) => `${cmd} didn’t return a string`,
    unparsable: (cmd: string) => `Couldn’t parse the result of ${cmd}`,
    nativeUnparsable: "Couldn’t parse the system’s response",
    icloudUnknown: "The cloud drive folder returned an unrecognized result",
    syncUnknown: "Sync returned an unrecognized result",
    syncStartFailed: "Sync failed to start",
    syncEnqueueFailed: "Couldn’t hand changes to sync",
    syncAckFailed: "Couldn’t confirm received changes",
    syncNoResponse: "Sync isn’t responding",
  },
});
