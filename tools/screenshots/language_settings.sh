# Sourced by the picture scripts. vostral_language_settings FOLDER LANG makes
# FOLDER a settings folder (XDG_CONFIG_HOME) in which the interface language is
# LANG (DE, EN, IT or SP) the way the program keeps a user's choice: the tick
# of that language's item in the menu "Sprache". An empty LANG leaves the
# folder empty, so the program starts in its default language.
vostral_language_settings() {
    local folder="$1" lang="$2" item
    case "$lang" in
        "") return 0 ;;
        DE) item=MnDeutsch ;;
        EN) item=MnEnglisch ;;
        IT) item=MnItalienisch ;;
        SP) item=MnSpanisch ;;
        *) echo "language: $lang is none of DE, EN, IT, SP" >&2; return 1 ;;
    esac
    mkdir -p "$folder/Vostral"
    printf '[Main]\n%s.Checked=true\n' "$item" >"$folder/Vostral/Vostral.ini"
}
