# The month's files for the tax authorities and the accountant, through their windows: the SPED EFD and SINTEGRA
# files (Estoque › Exportar Arquivos › EFD/SINTEGRA) and the accounting export (Estoque › Exportar Arquivos ›
# Fortes). The day has no accountant's server: the delivery must end with a clear answer, not hang. The checks
# follow whatever the earlier steps left in the database (entries, sales), so the counts come from the files
# and the database, not from constants.
import calendar
import collections
import glob
import os

from day_contexto import (CNPJ, abrir_configuracoes, conferir, db, escolher_pasta, esperar, hoje_da_loja, p, tela,
                          tmp)
from day_driver import Atspi, Falha

# Why the upload fails in the day: no address of the file service is set.
MOTIVO_ENVIO = "O endereço do serviço de envio não foi configurado"
_DIGITOS_CNPJ = "".join(c for c in CNPJ if c.isdigit())


def _mes():
    """The day's month: its first and last day as (year, month, last day)."""
    hoje = hoje_da_loja()
    return hoje.year, hoje.month, calendar.monthrange(hoje.year, hoje.month)[1]


def _periodo_sql():
    ano, mes, ultimo = _mes()
    return f"'{ano:04d}-{mes:02d}-01'", f"'{ano:04d}-{mes:02d}-{ultimo:02d} 23:59:59'"


def _ler(caminho):
    with open(caminho, "rb") as f:
        dados = f.read()
    return dados.decode("cp1252").split("\r\n")


_PERGUNTA_ENTREGA = "Deseja enviar o arquivo via email direto ao Contador?"


def _pergunta_da_entrega(motivo, botao, foto=None):
    """The delivery's question after the failed upload (a timed window whose buttons come on after a few
    seconds): it must say why the upload failed; answered with that button."""
    def achada():
        for d in p.todos(None, "dialog"):
            texto = " ".join(l.get_name() for l in p.todos(d, "label") if l.get_name())
            if _PERGUNTA_ENTREGA in texto:
                return d, texto
        return None
    esperar(120, "a pergunta da entrega depois do envio recusado", lambda: achada() is not None)
    d, texto = achada()
    conferir(motivo in texto, f"a pergunta da entrega não diz por que o envio falhou: {texto}")
    if foto:
        tela(foto)
    b = p.achar("push button", botao, raiz=d)
    esperar(20, f"o botão {botao} da pergunta habilitado",
            lambda: b.get_state_set().contains(Atspi.StateType.ENABLED))
    p.clicar(b)
    esperar(20, "a pergunta da entrega fechada", lambda: achada() is None)
    return texto


# --- the SPED EFD and the SINTEGRA


_MESES = ("janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro",
          "novembro", "dezembro")


def _calendario_no_mes(w, rotulo, primeiro):
    """A month calendar of the window moved to the day's month with the keyboard (Page Down from the month it
    shows, Home or End for its first or last day), checked by the month it shows and its selected day."""
    ano, mes, ultimo = _mes()
    cal = p.achar("table", rotulo, raiz=w)

    def mostrado():
        nomes = [b.get_name() for b in p.todos(cal, "push button")]
        selecionados = [c.get_name() for c in p.todos(cal, "table cell")
                        if c.get_state_set().contains(Atspi.StateType.SELECTED)]
        return nomes, selecionados

    for _ in range(3):
        selecionado = [c for c in p.todos(cal, "table cell") if c.get_state_set().contains(Atspi.StateType.SELECTED)]
        p.clicar(selecionado[0] if selecionado else cal)
        nomes, _ = mostrado()
        passos = next(((ano - int(a)) * 12 + mes - 1 - _MESES.index(m) for m, a in zip(nomes, nomes[1:])
                       if m in _MESES and a.isdigit()), 0)
        p.teclas(*(["Next"] * passos if passos >= 0 else ["Prior"] * -passos), "Home" if primeiro else "End")
        nomes, selecionados = mostrado()
        if _MESES[mes - 1] in nomes and str(ano) in nomes and selecionados == [str(1 if primeiro else ultimo)]:
            return
    raise Falha(f"o calendário {rotulo!r} não foi para o mês do dia (mostra {nomes}, dia {selecionados})")


def _conferir_efd(arquivo):
    linhas = [l for l in _ler(arquivo) if l]
    conferir(all(l.startswith("|") and l.endswith("|") for l in linhas), "o EFD tem linhas fora do formato |REG|...|")
    campos = [l.split("|")[1:-1] for l in linhas]
    registros = collections.Counter(c[0] for c in campos)
    ano, mes, ultimo = _mes()
    abertura = campos[0]
    conferir(abertura[0] == "0000", f"o EFD não abre com o registro 0000: {linhas[0]}")
    conferir(abertura[3] == f"01{mes:02d}{ano:04d}" and abertura[4] == f"{ultimo:02d}{mes:02d}{ano:04d}",
             f"o período do registro 0000: {abertura[3]} a {abertura[4]}")
    conferir(abertura[6] == _DIGITOS_CNPJ, f"o CNPJ do registro 0000: {abertura[6]}")
    # Block 9: one 9900 per record type with its real count, the block's own count and the file's total.
    totais = {c[1]: int(c[2]) for c in campos if c[0] == "9900"}
    conferir(set(totais) == set(registros),
             f"os tipos do bloco 9 e os do arquivo diferem: {sorted(set(totais) ^ set(registros))}")
    errados = {r: (totais[r], registros[r]) for r in registros if totais[r] != registros[r]}
    conferir(not errados, f"contagens do 9900 que não conferem (declarado, real): {errados}")
    conferir(campos[-1][0] == "9999" and int(campos[-1][1]) == len(linhas),
             f"o 9999 diz {campos[-1]}, o arquivo tem {len(linhas)} linhas")
    fechamentos = {c[0][0]: int(c[1]) for c in campos if c[0].endswith("990")}
    for bloco, n in fechamentos.items():
        real = sum(1 for c in campos if c[0][0] == bloco)
        conferir(n == real, f"o {bloco}990 diz {n} linhas, o bloco {bloco} tem {real}")
    # The goods notes of the month, entries and sales, as the writer chooses them.
    inicio, fim = _periodo_sql()
    notas = db.valor("SELECT GROUP_CONCAT(numNF ORDER BY idMovimentacao) FROM movimentacao"
                     " WHERE tpNota IN ('NFe', 'NFCe') AND stMov IN ('E', 'C', 'R') AND modoMov IN ('S', 'E')"
                     f" AND dtMovimentacao BETWEEN {inicio} AND {fim}")
    notas = [n for n in notas.split(",") if n and n != "NULL"]
    c100 = [c for c in campos if c[0] == "C100"]
    conferir(len(c100) == len(notas), f"o EFD tem {len(c100)} C100, o banco {len(notas)} notas no mês")
    numeros = {c[7].lstrip("0") for c in c100}
    faltam = [n for n in notas if n.lstrip("0") not in numeros]
    conferir(not faltam, f"notas do mês sem C100: {faltam}")
    return registros


def _conferir_sintegra(arquivo):
    linhas = [l for l in _ler(arquivo) if l]
    largas = [i + 1 for i, l in enumerate(linhas) if len(l) != 126]
    conferir(not largas, f"linhas do SINTEGRA sem 126 caracteres: {largas[:5]}")
    tipos = collections.Counter(l[:2] for l in linhas)
    conferir(linhas[0][:2] == "10" and linhas[0][2:16] == _DIGITOS_CNPJ,
             f"o registro 10 não traz o CNPJ da empresa: {linhas[0][:30]}")
    ano, mes, ultimo = _mes()
    conferir(linhas[0][107:123] == f"{ano:04d}{mes:02d}01{ano:04d}{mes:02d}{ultimo:02d}",
             f"o período do registro 10: {linhas[0][107:123]}")
    # Record 90: each type's count (10, 11 and 90 not counted) and the total "99", over as many 90 lines as the
    # last digit says.
    r90 = [l for l in linhas if l[:2] == "90"]
    conferir(r90 and all(l[125] == str(len(r90)) for l in r90),
             f"o número de registros 90 não confere: {[l[125:] for l in r90]}")
    declarados = {}
    for l in r90:
        conferir(l[2:16] == _DIGITOS_CNPJ, f"o registro 90 não traz o CNPJ: {l[:30]}")
        area = l[30:125].rstrip()
        for i in range(0, len(area), 10):
            declarados[area[i:i + 2]] = int(area[i + 2:i + 10])
    reais = {t: n for t, n in tipos.items() if t not in ("10", "11", "90")}
    reais["99"] = len(linhas)
    conferir(declarados == reais, f"os totais do registro 90 {declarados} e as linhas do arquivo {reais}")
    # The NF-e of the month, one record 50 per note, CFOP and rate.
    inicio, fim = _periodo_sql()
    grupos = db.numero("SELECT COUNT(*) FROM (SELECT 1 FROM movimentacao m JOIN itens i"
                       " ON i.idMovimentacao = m.idMovimentacao WHERE m.tpNota = 'NFe' AND m.modoMov IN ('S', 'E')"
                       " AND m.stMov IN ('E', 'C', 'R')"
                       f" AND m.dtMovimentacao BETWEEN {inicio} AND {fim}"
                       " GROUP BY m.idMovimentacao, i.codCfop, i.pICMS) g")
    conferir(tipos.get("50", 0) == grupos, f"o SINTEGRA tem {tipos.get('50', 0)} registros 50, o banco {int(grupos)}")
    return dict(reais)


def arquivos_fiscais():
    """Estoque › Exportar Arquivos › EFD/SINTEGRA: the month's EFD and SINTEGRA files into a folder of the day,
    checked line by line; the delivery without the accountant's server ends with its reason."""
    pasta = os.path.join(tmp, "arquivos", "sped")
    os.makedirs(pasta, exist_ok=True)
    p.menu("Estoque", "Exportar Arquivos", "EFD/SINTEGRA")
    w = p.janela("SPED")
    # The window opens on last month: the start moved to this month first leaves the end before it, refused
    # before any folder is asked for.
    _calendario_no_mes(w, "Inicio", True)
    antes = sorted(os.listdir(pasta))
    p.clicar_botao("Gerar", raiz=w)
    p.fechar_mensagem("A data final do período é anterior à data inicial.")
    conferir(not p.existe("dialog", "Selecione a pasta de destino."), "um período invertido pediu a pasta")
    conferir(sorted(os.listdir(pasta)) == antes, "um período invertido gravou arquivos")
    _calendario_no_mes(w, "Fim", False)
    p.marcar(p.achar("check box", "EFD", raiz=w))
    p.marcar(p.achar("check box", "SINTEGRA", raiz=w))
    tela("30-sped")
    p.clicar_botao("Gerar", raiz=w)
    escolher_pasta("Selecione a pasta de destino.", pasta)
    # The day has no file service: the upload fails with its reason, and the operator asks for the mail, which
    # has no mail account either: the run ends with a message that says where to set one, the files kept.
    _pergunta_da_entrega(MOTIVO_ENVIO, "Ok", foto="31-sintegra")
    texto = p.fechar_mensagem("Erro na conexão", segundos=60)
    conferir("servidor de e-mail não foi informado" in texto and "Configurações Livres" in texto,
             f"a falha do e-mail não diz o que falta: {texto}")
    ano, mes, ultimo = _mes()
    sufixo = f"{ano:04d}{mes:02d}01_{ano:04d}{mes:02d}{ultimo:02d}"
    efd = os.path.join(pasta, f"EFD_{sufixo}.txt")
    sintegra = os.path.join(pasta, f"SINTEGRA_{sufixo}.txt")
    conferir(os.path.exists(efd), f"o EFD não foi gravado (a pasta tem {os.listdir(pasta)})")
    conferir(os.path.exists(sintegra), f"o SINTEGRA não foi gravado (a pasta tem {os.listdir(pasta)})")
    _conferir_efd(efd)
    _conferir_sintegra(sintegra)
    conferir(os.path.exists(os.path.join(pasta, f"EFD_{sufixo}.zip")), "o arquivo compactado da entrega não ficou")
    p.clicar_botao("Sair", raiz=w)


# --- the accounting export


CODIGO_FORTES = "LOJA1"
_ESCOLHAS_FORTES = ("SELECT COALESCE(GROUP_CONCAT(CONCAT(chave, '=', valor) ORDER BY chave), '') FROM configuracoes"
                    " WHERE grupo = 'fortes'")
TITULO_PASTA_FORTES = "Selecionar pasta para geração do Fortes."


def _data(rotulo, raiz, valor):
    """A date field of the window typed in as dd/mm/yyyy; again when a day past the end of the month it showed
    was cut to that month's last day before the month was typed."""
    campo = p.achar("spin button", rotulo, raiz=raiz)
    for _ in range(3):
        # The day's two digits selected, then only the digits: a full section moves on to the next by itself
        # (a typed "/" would skip one more).
        p.clicar(campo)
        p.teclas("Home", "shift+Right", "shift+Right")
        p.digitar(valor.replace("/", ""), 60)
        if p.texto(campo) == valor:
            return
    raise Falha(f"a data {rotulo!r} não aceitou {valor} (mostra {p.texto(campo)!r})")


def _conferir_fortes(arquivos, inicio, fim):
    """Each family file: the header CAB with the company's code and the period, the trailer TRA counting the
    lines, and one NFM per goods note of the month of its family (entries, exits) as the export chooses them."""
    hoje = hoje_da_loja().strftime("%Y%m%d")
    familias = {"_ENTRADAS.fs": "E", "_SAIDAS_NF.fs": "S"}
    for arquivo in arquivos:
        linhas = _ler(arquivo)
        conferir(linhas[-1] == "", f"{arquivo} não termina com CR LF")
        linhas = linhas[:-1]
        cab = linhas[0].split("|")
        conferir(cab[0] == "CAB" and cab[1] == "161" and cab[3] == hoje and cab[4] == CODIGO_FORTES
                 and cab[5] == inicio and cab[6] == fim,
                 f"o cabeçalho de {os.path.basename(arquivo)}: {linhas[0]}")
        conferir(linhas[-1] == f"TRA|{len(linhas)}", f"o fecho de {os.path.basename(arquivo)}: {linhas[-1]}"
                 f" (o arquivo tem {len(linhas)} linhas)")
        modo = next((m for fim_nome, m in familias.items() if arquivo.endswith(fim_nome)), None)
        if modo is None:
            continue
        a, b = _periodo_sql()
        notas = db.valor("SELECT GROUP_CONCAT(numNF ORDER BY idMovimentacao) FROM movimentacao m"
                         " WHERE m.tpNota IN ('NF1', 'NFe') AND UPPER(COALESCE(m.especie, '')) <> 'NFCE'"
                         f" AND m.stMov <> 'M' AND m.dtMovimentacao BETWEEN {a} AND {b}"
                         " AND IF(m.stMov = 'C' AND m.modoMov = 'E' AND m.docProprio = 'S', 'S', m.modoMov)"
                         f" = '{modo}'")
        notas = [n for n in notas.split(",") if n and n != "NULL"]
        nfm = [l.split("|") for l in linhas if l.startswith("NFM|")]
        conferir(len(nfm) == len(notas), f"{os.path.basename(arquivo)} tem {len(nfm)} NFM, o banco {len(notas)} notas")
        # NFM|establishment|mode|kind|own issue|AIDF|series||number|...
        numeros = {c[8] for c in nfm}
        faltam = [n for n in notas if n not in numeros]
        conferir(not faltam, f"notas do mês ausentes de {os.path.basename(arquivo)}: {faltam}")


def _arquivos_da_exportacao():
    """Every file of the export's names in the day's folder, with its time: what a run wrote."""
    nomes = (CODIGO_FORTES + "_*", "FORTES_*", "erros_fortes*")
    return {f: os.stat(f).st_mtime_ns for n in nomes for f in glob.glob(os.path.join(tmp, "**", n), recursive=True)}


def _lucro_da_empresa():
    """Manutenção › Configurações: the company's profit regime, which the accounting export of a company of the
    normal regime needs for its products (without it the export lists a notice per product and writes nothing)."""
    w = abrir_configuracoes("Cadastro da Empresa")
    p.escolher(p.apos_rotulo("Lucro", papel="combo box", raiz=w), "[P] Presumido")
    p.clicar_botao("Salvar", raiz=w)
    esperar(30, "o lucro presumido gravado na empresa", lambda: db.valor("SELECT lucro FROM empresa") == "P")
    esperar(30, "as configurações fechadas", lambda: not p.existe("frame", "Configurações"))


def exportacao_contabil():
    """Estoque › Exportar Arquivos › Fortes: first without a destination folder (refused, nothing written), then the
    month into a folder of the day, its files checked."""
    pasta = os.path.join(tmp, "arquivos", "contabil")
    os.makedirs(pasta, exist_ok=True)
    _lucro_da_empresa()
    p.menu("Estoque", "Exportar Arquivos", "Fortes")
    w = p.janela("Exportação para o Fortes - Leiaute 120")
    ano, mes, ultimo = _mes()
    _data("Data Inicio", w, f"01/{mes:02d}/{ano:04d}")
    _data("Data Fim", w, f"{ultimo:02d}/{mes:02d}/{ano:04d}")
    p.preencher(p.achar("text", "Cód Empresa", raiz=w), CODIGO_FORTES)
    # The folder dialog closed without a choice: refused, nothing written, no choice remembered.
    p.clicar(p.apos_rotulo("Local do arquivo", papel="push button", raiz=w))
    p.janela(TITULO_PASTA_FORTES)
    p.teclas("Escape")
    esperar(10, "o diálogo de pastas fechado", lambda: not p.existe(None, TITULO_PASTA_FORTES))
    escolhas, antes = db.valor(_ESCOLHAS_FORTES), _arquivos_da_exportacao()
    p.clicar_botao("Gerar", raiz=w)
    p.fechar_mensagem("Selecione uma pasta de destino válida!")
    conferir(_arquivos_da_exportacao() == antes, "uma exportação sem pasta gravou arquivos")
    conferir(db.valor(_ESCOLHAS_FORTES) == escolhas, "uma exportação recusada gravou as escolhas")
    p.clicar(p.apos_rotulo("Local do arquivo", papel="push button", raiz=w))
    escolher_pasta(TITULO_PASTA_FORTES, pasta)
    tela("40-exportacao-contabil")
    p.clicar_botao("Gerar", raiz=w)

    def erros():
        # A run with notices writes only its error file and lists them in the window's log.
        return any("ERROS na exportação" in (l.get_name() or "") for d in p.todos(None, "dialog")
                   for l in p.todos(d, "label"))
    esperar(120, "o fim da exportação", lambda: erros() or p.mensagens())
    conferir(not erros(), "a exportação encontrou erros: "
             + p.texto(p.achar("text", "Mensagens da exportação", raiz=w)).replace("\n", "; "))
    d, texto = p.esperar_mensagem("Deseja ir para o local do arquivo", segundos=30)
    conferir(pasta in texto, f"a mensagem do fim não diz a pasta: {texto}")
    p.clicar(p.achar("push button", "Não", raiz=d))
    # Without the file service the operator does not ask for the mail this time: nothing more is sent.
    _pergunta_da_entrega(MOTIVO_ENVIO, "Cancelar")
    arquivos = sorted(glob.glob(os.path.join(pasta, "*.fs")))
    inicio, fim = f"{ano:04d}{mes:02d}01", f"{ano:04d}{mes:02d}{ultimo:02d}"
    base = f"{CODIGO_FORTES}_01{mes:02d}{ano:04d}_{ultimo:02d}{mes:02d}{ano:04d}"
    nomes = sorted(os.path.basename(a) for a in arquivos)
    conferir(nomes == [base + "_ENTRADAS.fs", base + "_SAIDAS_NF.fs"], f"os arquivos da exportação: {nomes}")
    _conferir_fortes(arquivos, inicio, fim)
    p.clicar_botao("Sair", raiz=w)
