// Placeholder so the target exists before its first unit lands.
