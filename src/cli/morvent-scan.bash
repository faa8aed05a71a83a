# bash completion for morvent-scan
_morvent_scan()
{
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    case "$prev" in
        --format) COMPREPLY=($(compgen -W "names ranges frames json count table" -- "$cur")); return ;;
        --strategy) COMPREPLY=($(compgen -W "stat snapshot auto" -- "$cur")); return ;;
        --settings) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --front|--rear|--pattern|--start|--end|--frames|--figure|--min-size|--threads) return ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--front --start --end --frames --figure --rear --pattern --settings
            --format -0 --null --min-size --strategy -r --recursive --singles --threads --verbose --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}
complete -F _morvent_scan morvent-scan
