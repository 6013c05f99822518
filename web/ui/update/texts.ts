// The update flow's texts. "’" is U+2019. Texts that name the other platform's places are worded
// for this one (this computer, an install under ~/.local or the package manager).

import { textTable } from "../../locale";

export const updaterTexts = textTable({
  zh: {
    errSignature: "更新包签名校验没通过，已拒绝安装",
    errPlatform: "还没有适合这台电脑的更新包",
    errManifest: "更新服务器暂时取不到版本信息",
    errNetwork: "网络连不上更新服务器",
    errPermission: "没有权限替换应用，请把 Mirelo 装在 ~/.local 下它自己的文件夹里，或用软件包管理器更新",
    errGeneric: "检查更新出错",
    today: (time: string) => `今天 ${time}`,
    otherDay: (date: string, time: string) => `${date} ${time}`,
    loading: "读取中…",
    devBuild: "开发版不检查更新",
    checking: "正在检查更新…",
    downloading: (version: string, percent: string) => `正在下载 ${version}${percent}`,
    ready: (version: string) => `${version} 已下载好，重启即可更新`,
    installing: (version: string) => `正在安装 ${version}…`,
    neverChecked: "还没检查过",
    failed: (reason: string, when: string) => `${reason}（${when}，会自动重试）`,
    upToDate: (when: string) => `已是最新版本 · ${when} 检查`,
  },
  en: {
    errSignature: "Update signature check failed; install refused",
    errPlatform: "No update available for this computer yet",
    errManifest: "Update server isn’t returning version info right now",
    errNetwork: "Can’t reach the update server",
    errPermission:
      "No permission to replace the app. Install Mirelo in a folder of its own under ~/.local, or update it with your package manager",
    errGeneric: "Update check failed",
    today: (time: string) => `today ${time}`,
    otherDay: (date: string, time: string) => `${date}, ${time}`,
    loading: "Loading…",
    devBuild: "Development builds don’t check for updates",
    checking: "Checking for updates…",
    downloading: (version: string, percent: string) => `Downloading ${version}${percent}`,
    ready: (version: string) => `${version} downloaded. Restart to update`,
    installing: (version: string) => `Installing ${version}…`,
    neverChecked: "Not checked yet",
    failed: (reason: string, when: string) => `${reason} (${when}; will retry automatically)`,
    upToDate: (when: string) => `Up to date · checked ${when}`,
  },
});

/** {page} is left out with its sentence when the build names no download page. */
export const updateDialogTexts = textTable({
  zh: {
    checkTitle: "检查更新",
    devBuild: "开发版不检查更新。",
    downloadingNow: "新版本正在下载，好了会提示",
    checkingNow: "正在检查更新…",
    checkFailedTitle: "检查更新失败",
    checkFailed: (reason: string, page: string) => `${reason}。` + (page === "" ? "" : `\n\n也可以到 ${page} 手动下载最新版。`),
    upToDate: (version: string) => `Mirelo ${version} 已是最新版本。`,
    downloadFailed: (version: string, reason: string) => `新版本 ${version} 下载失败：${reason}。`,
    readyTitle: "有新版本",
    ready: (version: string, current: string, notes: string) =>
      `Mirelo ${version} 已下载好（当前 ${current}）。重启即可完成更新。${notes}`,
    restartAndUpdate: "重启并更新",
    later: "稍后",
    installFailedTitle: "更新没装上",
    installFailed: (reason: string, page: string, version: string) =>
      `${reason}。` + (page === "" ? "" : `\n\n也可以到 ${page} 手动下载 ${version}。`),
  },
  en: {
    checkTitle: "Check for Updates",
    devBuild: "Development builds don’t check for updates.",
    downloadingNow: "Downloading the new version. You’ll be notified when it’s ready",
    checkingNow: "Checking for updates…",
    checkFailedTitle: "Couldn’t Check for Updates",
    checkFailed: (reason: string, page: string) =>
      `${reason}.` + (page === "" ? "" : `\n\nYou can also download the latest version from ${page}.`),
    upToDate: (version: string) => `Mirelo ${version} is up to date.`,
    downloadFailed: (version: string, reason: string) => `Couldn’t download version ${version}: ${reason}.`,
    readyTitle: "Update Available",
    ready: (version: string, current: string, notes: string) =>
      `Mirelo ${version} has been downloaded (you have ${current}). Restart to finish updating.${notes}`,
    restartAndUpdate: "Restart to Update",
    later: "Later",
    installFailedTitle: "Update Not Installed",
    installFailed: (reason: string, page: string, version: string) =>
      `${reason}.` + (page === "" ? "" : `\n\nYou can also download ${version} from ${page}.`),
  },
});

export const updateBannerTexts = textTable({
  zh: {
    ready: (version: string) => `Mirelo ${version} 已准备好`,
    later: "稍后",
    restart: "重启并更新",
  },
  en: {
    ready: (version: string) => `Mirelo ${version} is ready`,
    later: "Later",
    restart: "Restart to Update",
  },
});

export const versionGroupTexts = textTable({
  zh: {
    title: "版本与更新",
    hint: "有新版本会在后台下载好，再提示你重启更新；更新包经签名校验才会安装。",
    restart: "重启并更新",
    check: "检查更新",
  },
  en: {
    title: "Version & Updates",
    hint: "New versions download in the background, then you’ll be asked to restart. Updates are installed only after their signature is verified.",
    restart: "Restart to Update",
    check: "Check for Updates",
  },
});

/** The root's notice when the updater could not start. */
export const updaterStartTexts = textTable({
  zh: { updaterFailed: (error: string) => `自动更新没能启动：${error}` },
  en: { updaterFailed: (error: string) => `Auto-update couldn’t start: ${error}` },
});
