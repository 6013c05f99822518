// The bundler hands an imported picture over as the address it serves it at.
declare module "*.webp" {
  const url: string;
  export default url;
}
