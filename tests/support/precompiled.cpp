// The translation unit that compiles the suites' precompiled headers; it holds nothing of its own.
