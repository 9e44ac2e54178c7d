/* The decorated name of SetSleeD. An '@' in a symbol name coming from an
   object file reads as a symbol version to every linker, so the alias is
   defined here, where gold takes the name as it stands. */
"_SetSleeD@4" = SetSleeD;
