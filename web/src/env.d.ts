declare const __KV_VERSION__: string;
