object Form1: TForm1
  Left = 301
  Top = 146
  Width = 470
  Height = 115
  Caption = 'Dorvina'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object ProgressBar1: TProgressBar
    Left = 0
    Top = 0
    Width = 462
    Height = 17
    Align = alTop
    Min = 0
    Max = 100
    TabOrder = 0
  end
  object Button1: TButton
    Left = 152
    Top = 40
    Width = 75
    Height = 25
    Caption = 'Start'
    TabOrder = 1
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 240
    Top = 40
    Width = 75
    Height = 25
    Caption = 'Abort'
    TabOrder = 2
    OnClick = Button2Click
  end
  object connMedisoft: TAdsConnection
    IsConnected = False
    AdsServerTypes = []
    LoginPrompt = False
    Username = 'user'
    Compression = ccAdsCompressionNotSet
    Left = 16
    Top = 24
  end
  object tblOHAPP: TAdsTable
    DatabaseName = 'connMedisoft'
    Filtered = True
    OnFilterRecord = tblOHAPPFilterRecord
    StoreActive = True
    AdsConnection = connMedisoft
    AdsTableOptions.AdsFilterOptions = RESPECT_WHEN_COUNTING
    TableName = 'OHAPP.ADT'
    Left = 48
    Top = 24
  end
  object tblMWCAS: TAdsTable
    DatabaseName = 'connMedisoft'
    StoreActive = True
    AdsConnection = connMedisoft
    IndexFieldNames = 'Chart Number;Case Number'
    MasterFields = 'Chart Number'
    MasterSource = dsOHApp
    TableName = 'MWCAS'
    Left = 80
    Top = 24
  end
  object dsOHApp: TDataSource
    DataSet = tblOHAPP
    Left = 112
    Top = 24
  end
end
