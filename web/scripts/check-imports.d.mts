export declare function importSpecifiers(text: string): string[];
export declare function checkImports(root?: string): string[];
