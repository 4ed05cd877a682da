-- The tables and columns of the ERP database that the assistant reads and writes.
-- Statements end with ";" at the end of a line.

create table SIS_USUARIO (
    ID_USUARIO integer not null primary key,
    NM_USUARIO varchar(60),
    NM_ACESSO varchar(30),
    ST_OPERACIONAL char(1),
    ST_COMERCIAL char(1),
    ST_ADMINISTRATIVO char(1),
    ST_FINANCEIRO char(1),
    ST_COMPRA char(1),
    ST_FATURAMENTO char(1),
    ST_OS char(1),
    ST_RH char(1),
    ST_AVISAR_PEND_DEPTO char(1),
    ST_RESTRICAO_PRO_SEG char(1),
    ST_RESTRICAO_PRO_VENDA char(1),
    CT_OUTROS_2 char(1),
    CT_OUTROS_3 char(1),
    CT_OUTROS_4 char(1),
    CT_OUTROS_5 char(1),
    CT_OUTROS_6 char(1),
    CT_OUTROS_7 char(1),
    CT_OUTROS_8 char(1),
    CT_OUTROS_9 char(1)
);

create table TAB_PARAMETRO (
    ID_PARAMETRO integer not null primary key,
    ST_AVISAR_FINANCEIRO_ASSIST char(1),
    QT_DIAS_REGISTRAR_COB varchar(10),
    NM_PASTA_EMAIL varchar(255),
    VERSAO_ERP varchar(30),
    SCRIPT_RODADO integer
);

create table MOV_FINANCEIRO (
    ID_MOV_FINANCEIRO integer not null primary key,
    ID_TP_MOV_FINANC integer,
    ID_TP_PAGTO integer,
    DT_EMISSAO date,
    DT_VENCTO date,
    DT_BAIXA date,
    VL_BAIXA numeric(18,4),
    NO_DOC_COBRANCA varchar(30)
);

create table MOV_NF_COMERCIO (
    ID_NF_COMERCIO integer not null primary key,
    ID_NAT_OPERACAO integer,
    ID_SITUACAO_ORCAMENTO integer,
    ID_ST_NF integer,
    ID_DOC_DUPLICA2 integer,
    DT_EMISSAO date
);

create table TMP_NAT_OPERACAO_USUARIO (
    ID_NAT_OPERACAO integer not null,
    ID_USUARIO integer not null
);

create table FIX_SITUACAO_ORCAMENTO (
    ID_SITUACAO_ORCAMENTO integer not null primary key,
    ID_DEPTO_EMPRESA integer
);

create table MOV_NFE (
    ID_NF_COMERCIO integer not null,
    CD_CHAVE_ACESSO_NFE varchar(44),
    CD_ST_NFE integer,
    QT_MEDIA_RESPOSTA_NFE integer,
    NO_PROTOCOLO_NFE varchar(20),
    NO_PROT_CANCEL_NFE varchar(20),
    ID_AMBIENTE_NFE integer
);

create table MOV_NFE_INUTIL (
    ID_NFE_INUTIL integer not null primary key,
    CD_RESPOSTA varchar(10)
);

create table CAD_PRODUTO (
    ID_PRODUTO integer not null primary key,
    NM_PRODUTO varchar(60),
    CT_OUTROS_2 char(1),
    CT_OUTROS_3 char(1),
    CT_OUTROS_4 char(1),
    CT_OUTROS_5 char(1),
    CT_OUTROS_6 char(1),
    CT_OUTROS_7 char(1),
    CT_OUTROS_8 char(1),
    CT_OUTROS_9 char(1),
    ST_VENDA char(1)
);

create table CAD_PRODUTO_USUARIO (
    ID_USUARIO integer not null,
    ID_PRODUTO integer not null,
    ST_SITUACAO char(1),
    constraint PK_CAD_PRODUTO_USUARIO primary key (ID_USUARIO, ID_PRODUTO)
);

create table MOV_LOG_ATUALIZACAO (
    NO_LOG_ATUALIZACAO integer not null primary key
);

commit;
