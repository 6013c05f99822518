// Pictures imported by the screens arrive as the URL of the bundled file.
declare module "*.svg" {
  const url: string;
  export default url;
}
